#pragma once
// Narrowing a grouped list (boards, projects) by a typed query.
#include <string>
#include <string_view>

namespace GroupedList {

// Every piece of the query between white space occurs in `text`, ignoring case and diacritics;
// an empty query matches everything.
bool matches(std::string_view text, std::string_view query);

// "No boards match “web”", the query trimmed of spaces and tabs.
std::string noMatch(std::string_view noun, std::string_view query);

}
