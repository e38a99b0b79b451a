/*
 * Parses URL text and builds URL text. `Url::parse` first checks every byte against the RFC 3986
 * character set and the shape of each percent escape, then splits scheme, authority (user info
 * dropped, host and port kept), path and query by scanning, storing each part as written.
 * Resolution and origins go through libcurl's URL handle instead. The `Percent` helpers encode and
 * decode escapes for the parser, for the query and path accessors, and for callers building
 * addresses.
 */
#include "Platform/Url.h"

#include "Platform/Json.h"
#include "Platform/Text.h"

#include <curl/curl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after `isHex`: `| 0x20` lower-cases a letter, so 'B' becomes 'b' and gives 11.
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The characters RFC 3986 allows in a URL besides letters, digits and "%".
constexpr std::string_view urlMarks = "-._~:/?#[]@!$&'()*+,;=";

// "%" passes here; whether it starts a valid escape is checked separately.
bool isUrlCharacter(char c) {
    return isAlpha(c) || isDigit(c) || c == '%' || urlMarks.find(c) != std::string_view::npos;
}

// Whether a well-formed %XX escape starts at `i`.
bool isEscapeAt(std::string_view text, size_t i) {
    // Both hex digits must be present, so a trailing "%4" is not an escape.
    return text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
}

bool isScheme(std::string_view s) {
    // A letter, then letters, digits, "+", "-" or "."; "1http" is rejected.
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Unicode letters, marks and numbers, and - . _ ~ stay; everything else is escaped byte by byte.
std::string encodeName(std::string_view text) {
    // Kept scalars are copied as their UTF-8 bytes, so "é" stays as it is; each other scalar's
    // bytes become %XX, so "a b" gives "a%20b".
    std::string out;
    Text::forEachScalar(text, [&](size_t start, size_t end, UChar32 c) {
        auto character = text.substr(start, end - start);
        bool keep = c == '-' || c == '.' || c == '_' || c == '~' ||
                    (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        out += keep ? std::string(character) : Percent::encode(character, "");
        return true;
    });
    return out;
}

// Escapes what RFC 3986 allows nowhere in a reference; keeps well-formed %XX escapes.
std::string escapeInvalidCharacters(std::string_view reference) {
    std::string out;
    out.reserve(reference.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        // For a valid escape only "%" is written here; its two hex digits pass through unchanged
        // on the next iterations. A stray "%" becomes "%25", so "%zz" gives "%25zz".
        if (isEscapeAt(reference, i))
            out += '%';
        else
            out += Percent::encode(reference.substr(i, 1), urlMarks);
    }
    return out;
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Gives nothing for any libcurl error, including a part the URL lacks; libcurl's string is copied
// and then freed.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
}

}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isUrlCharacter(text[i])) return std::nullopt;
        if (text[i] == '%' && !isEscapeAt(text, i)) return std::nullopt;
    }
    Url url;
    url.text = std::string(text);
    std::string_view rest = text;
    size_t colon = rest.find(':');
    // A colon counts as the end of a scheme only when no "/", "?" or "#" comes before it, so in
    // "a/b:c" it belongs to the path.
    if (colon != std::string_view::npos && colon < rest.find_first_of("/?#")) {
        if (!isScheme(rest.substr(0, colon))) return std::nullopt;
        url.scheme = std::string(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // User info is dropped: in "u:p@h:80" the last "@" leaves "h:80".
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        size_t portColon = authority.rfind(':');
        // A colon followed by "]" lies inside an IPv6 literal: "[::1]" has no port, while
        // "[::1]:8080" gives port "8080".
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            for (char c : authority.substr(portColon + 1))
                if (!isDigit(c)) return std::nullopt;
            // "host:" leaves the port absent and the host "host".
            if (portColon + 1 < authority.size()) url.port = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
        }
        url.host = std::string(authority);
    }
    size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
    url.path = std::string(rest.substr(0, pathEnd));
    rest.remove_prefix(pathEnd);
    // Without "#", `npos - 1` wraps to the largest size, so the query runs to the end; a fragment
    // is never stored.
    if (rest.starts_with('?')) url.query = std::string(rest.substr(1, rest.find('#') - 1));
    return url;
}

// Empty items are skipped: "a=1&&b" gives a=1 and b with no value, and "a==b" gives name "a",
// value "=b". A bare "?" gives an empty list, not nothing.
std::optional<std::vector<Url::QueryItem>> Url::queryItems() const {
    if (!query) return std::nullopt;
    std::vector<QueryItem> items;
    std::string_view rest = *query;
    while (true) {
        size_t amp = std::min(rest.find('&'), rest.size());
        std::string_view item = rest.substr(0, amp);
        if (!item.empty()) {
            size_t equals = item.find('=');
            if (equals == std::string_view::npos)
                items.push_back({Percent::decode(item), std::nullopt});
            else
                items.push_back({Percent::decode(item.substr(0, equals)), Percent::decode(item.substr(equals + 1))});
        }
        if (amp == rest.size()) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

// Example: "/a//b%20c/" gives "a" and "b c".
std::vector<std::string> Url::pathParts() const {
    std::vector<std::string> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t slash = std::min(rest.find('/'), rest.size());
        if (slash > 0) parts.push_back(Percent::decode(rest.substr(0, slash)));
        // The `min` keeps the last segment, which has no slash after it, from removing past the
        // end.
        rest.remove_prefix(std::min(slash + 1, rest.size()));
    }
    return parts;
}

Url Url::fromJson(const Json::Value& value) {
    auto text = Json::decode<std::string>(value);
    if (auto url = parse(text)) return *url;
    throw Json::DecodeError("", "Bad URL " + text);
}

Json::Value Url::toJson() const { return text; }

// Setting a URL on a handle that already holds one resolves it against that base.
std::optional<std::string> Url::resolve(std::string_view base, std::string_view reference) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto directory = part(url.get(), CURLUPART_PATH);
    if (!directory) return std::nullopt;
    if (directory->empty() || directory->back() != '/') {
        *directory += '/';
        if (curl_url_set(url.get(), CURLUPART_PATH, directory->c_str(), 0) != CURLUE_OK) return std::nullopt;
    }
    if (curl_url_set(url.get(), CURLUPART_URL, escapeInvalidCharacters(reference).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return part(url.get(), CURLUPART_URL);
}

std::optional<Url::Origin> Url::origin(std::string_view address) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    // With `CURLU_DEFAULT_PORT`, a URL with no port gets its scheme's own, for example 443 for
    // https.
    auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto number = port ? Text::wholeNumber(*port) : std::nullopt;
    if (!scheme || !host || !number) return std::nullopt;
    return Origin{Text::lowercased(*scheme), Text::lowercased(*host), int(*number)};
}

std::optional<std::string> Url::withQuery(std::string_view address,
                                          const std::vector<std::pair<std::string, std::string>>& items) {
    // The first item always starts a new "?" query; with no items the address comes back
    // unchanged.
    std::string out(address);
    char separator = '?';
    for (const auto& [name, value] : items) {
        // The queryValue set escapes "&", "=" and "+", so a name or value "a&b" becomes "a%26b".
        auto encodedName = Percent::encode(name, Percent::Allowed::queryValue);
        auto encodedValue = Percent::encode(value, Percent::Allowed::queryValue);
        if (!encodedName || !encodedValue) return std::nullopt;
        out += separator + *encodedName + "=" + *encodedValue;
        separator = '&';
    }
    return out;
}

namespace Percent {

// ASCII letters and digits are always kept; every other byte, including each byte of a multi-byte
// character, becomes %XX: "é" gives "%C3%A9".
std::string encode(std::string_view text, std::string_view keep) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        if (isAlpha(c) || isDigit(c) || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

std::optional<std::string> encode(std::string_view text, Allowed allowed) {
    if (!Text::isValidUtf8(text)) return std::nullopt;
    switch (allowed) {
    case Allowed::path: return encode(text, "-._~!$&'()*+,;=:@/");
    case Allowed::segment: return encode(text, "-._~!$&'()*+,;=:@");
    case Allowed::query: return encode(text, "-._~!$&'()*+,;=:@/?");
    case Allowed::queryValue: return encode(text, "-._~!$'()*,;:@/?");
    case Allowed::name: return encodeName(text);
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

// Decoding is a single pass, so "%2541" gives "%41"; a malformed escape is copied as written and
// decoded bytes are not checked for UTF-8.
std::string decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isEscapeAt(text, i)) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> decodeStrictly(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '%' && !isEscapeAt(text, i)) return std::nullopt;
    auto out = decode(text);
    if (!Text::isValidUtf8(out)) return std::nullopt;
    return out;
}

}

Url Url::file(std::string_view path) {
    std::string encoded = Percent::encode(path, "-._~!$&'()*+,;=:@/");
    auto url = Url::parse(path.starts_with("/") ? "file://" + encoded : encoded);
    if (url) return *url;
    Url root;
    root.text = "file:///";
    root.scheme = "file";
    root.host = std::string();
    root.path = "/";
    return root;
}

// Only the path is decoded; any host is ignored.
std::string Url::filePath() const { return Percent::decode(path); }
