/*
 * Checks three RequestUrl helpers: percent-encoding text for each Allowed character set, resolving
 * a relative reference against a base address, and appending query items. Each returns nullopt,
 * instead of throwing, when the text is not well-formed UTF-8 or the base is not an address.
 */
#include "Platform/RequestUrl.h"

#include <gtest/gtest.h>

namespace {

using RequestUrl::Allowed;

TEST(RequestUrlEncode, KeepsEachSetsCharactersAndEscapesTheRestAsUtf8) {
    struct Case { std::string text; Allowed allowed; std::optional<std::string> encoded; };
    // Characters outside the chosen set are escaped byte by byte as UTF-8, so é becomes %C3%A9.
    // The name set keeps non-ASCII letters but escapes /, : and @. A lone 0xFF byte or a truncated
    // 0xC3 lead byte gives nullopt.
    const Case cases[] = {
        {"a b/c", Allowed::path, "a%20b/c"},
        {"x?y#z%", Allowed::path, "x%3Fy%23z%25"},
        {"-._~!$&'()*+,;=:@", Allowed::path, "-._~!$&'()*+,;=:@"},
        {"é", Allowed::path, "%C3%A9"},
        {"a/b c@d", Allowed::segment, "a%2Fb%20c@d"},
        {"a?b c", Allowed::query, "a?b%20c"},
        {"a&b=c+d?e", Allowed::queryValue, "a%26b%3Dc%2Bd?e"},
        {"Café 東京", Allowed::name, "Café%20東京"},
        {"x/../y", Allowed::name, "x%2F..%2Fy"},
        {"a-b.c_d~e:f@g", Allowed::name, "a-b.c_d~e%3Af%40g"},
        {"", Allowed::name, ""},
        {"bad\xff", Allowed::path, std::nullopt},
        {"bad\xc3", Allowed::name, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestUrl::encode(c.text, c.allowed), c.encoded) << c.text;
}

TEST(RequestUrlResolve, TreatsTheBaseAsAFolderAndEscapesWhatNoAddressMayHold) {
    struct Case { std::string base; std::string reference; std::optional<std::string> resolved; };
    // The base is always treated as a folder, so "pre" without a trailing slash still has the
    // reference appended beneath it. Existing escapes such as %2F and %20 are kept and dot
    // segments are removed. A space, a non-ASCII letter or a bare % gets escaped.
    const Case cases[] = {
        {"https://h.example/", "api/desktop/me", "https://h.example/api/desktop/me"},
        {"https://h.example", "api/desktop/me", "https://h.example/api/desktop/me"},
        {"https://h.example/pre", "api/x", "https://h.example/pre/api/x"},
        {"https://h.example/pre/", "api/x", "https://h.example/pre/api/x"},
        {"https://h.example/pre/", "api/feed?after=a%20b", "https://h.example/pre/api/feed?after=a%20b"},
        {"https://h.example/pre/", "api/a%2Fb/c", "https://h.example/pre/api/a%2Fb/c"},
        {"https://h.example/pre/", "api/a/../b", "https://h.example/pre/api/b"},
        {"https://h.example/", "api/Café x", "https://h.example/api/Caf%C3%A9%20x"},
        {"https://h.example/", "api/100%", "https://h.example/api/100%25"},
        {"not an address", "api/x", std::nullopt},
        {"", "api/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestUrl::resolve(c.base, c.reference), c.resolved) << c.base << " " << c.reference;
}

TEST(RequestUrlQuery, AppendsItemsInOrderWithEncodedValues) {
    // Values are encoded with the query-value set, so & becomes %26. Items keep the order given,
    // and an empty list returns the address unchanged.
    EXPECT_EQ(RequestUrl::withQuery("https://h.example/p", {{"a", "1 2"}, {"b", "x&y"}}),
              "https://h.example/p?a=1%202&b=x%26y");
    EXPECT_EQ(RequestUrl::withQuery("https://h.example/p", {}), "https://h.example/p");
    EXPECT_EQ(RequestUrl::withQuery("https://h.example/p", {{"a", "\xff"}}), std::nullopt);
}

}
