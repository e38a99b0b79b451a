/*
 * Prepares text for use in URLs. `encode` first rejects ill-formed UTF-8, then escapes according
 * to the URL part named by `Allowed`. `resolve` parses the base with libcurl's URL API, forces its
 * path to end in "/", and resolves the reference against it. `withQuery` builds a query by running
 * every name and value through `encode`.
 */
#include "Platform/RequestUrl.h"

#include "Platform/Url.h"

#include <curl/curl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

namespace RequestUrl {

namespace {

// `U8_NEXT` advances `i` past one code point and sets `c` negative for an ill-formed sequence; the
// length check rejects text too long for ICU's 32-bit indices.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = int32_t(text.size());
    if (size_t(length) != text.size()) return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Unicode letters, marks and numbers, and - . _ ~ stay; everything else is escaped byte by byte.
std::string encodeName(std::string_view text) {
    // Reached only through `encode`, which has already checked the UTF-8, so `c` is never negative
    // here.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = int32_t(text.size());
    std::string out;
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // The original bytes of one code point, so a kept letter such as "é" passes through as its
        // two UTF-8 bytes.
        auto character = text.substr(size_t(start), size_t(i - start));
        bool keep = c == '-' || c == '.' || c == '_' || c == '~' ||
                    (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        out += keep ? std::string(character) : Percent::encode(character, "");
    }
    return out;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Escapes what RFC 3986 allows nowhere in a reference; keeps well-formed %XX escapes.
std::string escapeInvalidCharacters(std::string_view reference) {
    static constexpr std::string_view marks = "-._~:/?#[]@!$&'()*+,;=";
    std::string out;
    out.reserve(reference.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        char c = reference[i];
        // The `i + 2` bound makes sure both digits exist. Only the '%' is copied here; the two
        // digits follow in the next iterations. A trailing "%" as in "100%" goes to
        // `Percent::encode` instead.
        if (c == '%' && i + 2 < reference.size() && isHex(reference[i + 1]) && isHex(reference[i + 2]))
            out += c;
        else
            out += Percent::encode(reference.substr(i, 1), marks);
    }
    return out;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// curl allocates the text; it is copied and then released with `curl_free`. Any curl error yields
// nothing.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
}

}

std::optional<std::string> encode(std::string_view text, Allowed allowed) {
    if (!isValidUtf8(text)) return std::nullopt;
    switch (allowed) {
    // The lists differ by part: `segment` lacks "/" and `query` adds "?". `queryValue` lacks "&",
    // "=" and "+", so an encoded name or value cannot split a query item.
    case Allowed::path: return Percent::encode(text, "-._~!$&'()*+,;=:@/");
    case Allowed::segment: return Percent::encode(text, "-._~!$&'()*+,;=:@");
    case Allowed::query: return Percent::encode(text, "-._~!$&'()*+,;=:@/?");
    case Allowed::queryValue: return Percent::encode(text, "-._~!$'()*,;:@/?");
    case Allowed::name: return encodeName(text);
    }
    return std::nullopt;
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto directory = part(url.get(), CURLUPART_PATH);
    if (!directory) return std::nullopt;
    if (directory->empty() || directory->back() != '/') {
        *directory += '/';
        if (curl_url_set(url.get(), CURLUPART_PATH, directory->c_str(), 0) != CURLUE_OK) return std::nullopt;
    }
    // Setting a full URL on a handle that already holds one makes curl resolve it as a reference
    // against that URL.
    if (curl_url_set(url.get(), CURLUPART_URL, escapeInvalidCharacters(reference).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return part(url.get(), CURLUPART_URL);
}

// The first item follows "?" and the rest follow "&"; with no items the address is returned as
// given. A single name or value that is not valid UTF-8 makes the whole answer nothing.
std::optional<std::string> withQuery(std::string_view address,
                                     const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out(address);
    char separator = '?';
    for (const auto& [name, value] : items) {
        auto encodedName = encode(name, Allowed::queryValue);
        auto encodedValue = encode(value, Allowed::queryValue);
        if (!encodedName || !encodedValue) return std::nullopt;
        out += separator + *encodedName + "=" + *encodedValue;
        separator = '&';
    }
    return out;
}

}
