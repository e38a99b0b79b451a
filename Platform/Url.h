#pragma once
// URLs as the system stores and compares them: the text as given, checked against the generic
// syntax of RFC 3986 (absolute or relative), with its scheme, host and path picked out.
// No normalisation: two URLs are equal when their texts are.
#include "Platform/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Url {
    std::string text;                 // the whole URL, as given
    std::string scheme;               // empty for a relative reference
    std::optional<std::string> host;  // as written (percent escapes kept); absent without "//"
    std::string path;                 // as written

    // Nothing for the empty text, a character outside the URL syntax, a malformed percent escape,
    // a bad scheme or a port that is not a number.
    static std::optional<Url> parse(std::string_view text);

    // The path's segments between the "/" separators, empty ones left out, percent escapes decoded.
    std::vector<std::string> pathParts() const;

    // Decoded from one JSON text; a text that is no URL fails ("Bad URL ...").
    static Url fromJson(const Json::Value& value);
    Json::Value toJson() const { return text; }

    bool operator==(const Url& other) const { return text == other.text; }
};

namespace Percent {

// Every byte of `text` that is not a letter, a digit or one of `keep` becomes %XX (upper-case hex).
std::string encode(std::string_view text, std::string_view keep);
// %XX escapes become their bytes; a malformed escape stays as written.
std::string decode(std::string_view text);

}
