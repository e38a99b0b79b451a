#pragma once
// Building the address of an HTTP request: percent-encoding of path segments and query values,
// RFC 3986 resolution of a relative reference against a base address, and query strings.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RequestUrl {

// Which characters `encode` keeps as they are; every other character becomes %XX of each of its
// UTF-8 bytes (upper-case hex).
enum class Allowed {
    path,        // ASCII letters and digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ /
    segment,     // the path set without / (one path segment)
    query,       // the path set and ?
    queryValue,  // the query set without & = + (a value can neither split nor reshape its query item)
    name,        // Unicode letters, marks and numbers, and - . _ ~ (one opaque path segment)
};

// Nothing when `text` is not valid UTF-8.
std::optional<std::string> encode(std::string_view text, Allowed allowed);

// `reference` resolved against `base` (RFC 3986). A base whose path does not end in "/" is read
// as if it did, so "https://host/prefix" and "https://host/prefix/" lead to the same places.
// Characters that may not appear in an address (spaces, non-ASCII, controls) are percent-encoded
// first; existing %XX escapes are kept. Nothing when no address can be formed.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);

// `address` (which has no query yet) followed by a query of `items`, each name and value encoded
// as `Allowed::queryValue`. Nothing when a name or value is not valid UTF-8.
std::optional<std::string> withQuery(std::string_view address,
                                     const std::vector<std::pair<std::string, std::string>>& items);

}
