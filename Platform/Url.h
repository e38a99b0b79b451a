#pragma once
// URLs and the text that goes into them, in one place:
// - `Url`: a URL as the system stores and compares it: the text as given, checked against the
//   generic syntax of RFC 3986 (absolute or relative), with its scheme, host and path picked out.
//   No normalisation: two URLs are equal when their texts are.
// - `Url::resolve` and `Url::withQuery`: building the address of an HTTP request (RFC 3986
//   resolution against a base address, and query strings).
// - `Percent`: percent-encoding, with the character sets of paths, segments and queries.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Url {
    std::string text;                  // the whole URL, as given
    std::string scheme;                // empty for a relative reference
    std::optional<std::string> host;   // as written (percent escapes kept); absent without "//"
    std::optional<std::string> port;   // the digits after the host's ":", as written; absent without any
    std::string path;                  // as written
    std::optional<std::string> query;  // as written, without its "?"; absent without "?"

    // One item of a query: "name=value", or "name" alone (no value); both percent-decoded.
    struct QueryItem {
        std::string name;
        std::optional<std::string> value;
        bool operator==(const QueryItem&) const = default;
    };
    // The query's items split at "&", in order; nothing without a query. "+" stays a "+".
    std::optional<std::vector<QueryItem>> queryItems() const;

    // Nothing for the empty text, a character outside the URL syntax, a malformed percent escape,
    // a bad scheme or a port that is not a number.
    static std::optional<Url> parse(std::string_view text);

    // The path's segments between the "/" separators, empty ones left out, percent escapes decoded.
    std::vector<std::string> pathParts() const;

    // The file URL of a local path: "file://" followed by the path with every byte outside the
    // path set percent-encoded ("/a b" gives "file:///a%20b"). A relative path stays relative text.
    static Url file(std::string_view path);
    // The local path a URL names: its path with percent escapes decoded ("file:///a%20b" gives "/a b").
    std::string filePath() const;

    // Decoded from one JSON text; a text that is no URL fails ("Bad URL ...").
    static Url fromJson(const Json::Value& value);
    Json::Value toJson() const;

    bool operator==(const Url& other) const { return text == other.text; }

    // `reference` resolved against `base` (RFC 3986). A base whose path does not end in "/" is read
    // as if it did, so "https://host/prefix" and "https://host/prefix/" lead to the same places.
    // Characters that may not appear in an address (spaces, non-ASCII, controls) are percent-encoded
    // first; existing %XX escapes are kept. Nothing when no address can be formed.
    static std::optional<std::string> resolve(std::string_view base, std::string_view reference);

    // Where a request goes, as far as who may receive what is concerned: the scheme and host in
    // lower case and the port, the scheme's own when none is written.
    struct Origin {
        std::string scheme;
        std::string host;
        int port = 0;
        bool operator==(const Origin&) const = default;
    };
    // Nothing for what is not an absolute address.
    static std::optional<Origin> origin(std::string_view address);

    // `address` (which has no query yet) followed by a query of `items`, each name and value encoded
    // as `Percent::Allowed::queryValue`. Nothing when a name or value is not valid UTF-8.
    static std::optional<std::string> withQuery(std::string_view address,
                                                const std::vector<std::pair<std::string, std::string>>& items);
};

namespace Percent {

// Which characters the second `encode` keeps as they are; every other character becomes %XX of
// each of its UTF-8 bytes (upper-case hex).
enum class Allowed {
    path,        // ASCII letters and digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ /
    segment,     // the path set without / (one path segment)
    query,       // the path set and ?
    queryValue,  // the query set without & = + (a value can neither split nor reshape its query item)
    name,        // Unicode letters, marks and numbers, and - . _ ~ (one opaque path segment)
};

// Every byte of `text` that is not a letter, a digit or one of `keep` becomes %XX (upper-case hex).
std::string encode(std::string_view text, std::string_view keep);
// `text` encoded with one of the sets above; nothing when `text` is not valid UTF-8.
std::optional<std::string> encode(std::string_view text, Allowed allowed);
// %XX escapes become their bytes; a malformed escape stays as written.
std::string decode(std::string_view text);
// %XX escapes become their bytes; nothing when a "%" starts no well-formed escape or the bytes
// decoded are not valid UTF-8, for callers that must refuse what they cannot read exactly.
std::optional<std::string> decodeStrictly(std::string_view text);

}
