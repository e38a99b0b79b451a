/*
 * Checks Url::parse. It splits an address into scheme, host, port and path exactly as written: no
 * case change, no decoding, and leading port zeros kept. It refuses raw spaces, raw non-ASCII
 * bytes, bad escapes, non-numeric ports and schemes starting with a digit. Also covered are the
 * path and query accessors, JSON decoding into a Url, the Percent encoders and decoders,
 * Url::resolve, Url::withQuery and Url::origin.
 */
#include "Platform/Url.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, ReadsTheGenericSyntaxAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
        const char* scheme;
        std::optional<std::string> host;
        const char* path;
    };
    const Case cases[] = {
        {"https://pennoak.example/b/alpha/12?x=1#top", true, "https", "pennoak.example", "/b/alpha/12"},
        {"pennoak-mac://log/alpha/12", true, "pennoak-mac", "log", "/alpha/12"},
        {"http://user@host:8080/p", true, "http", "host", "/p"},
        {"HTTP://Lo%67/", true, "HTTP", "Lo%67", "/"},
        {"mailto:someone@example.com", true, "mailto", std::nullopt, "someone@example.com"},
        {"relative/path", true, "", std::nullopt, "relative/path"},
        {"", false, "", std::nullopt, ""},
        {"https://host/a b", false, "", std::nullopt, ""},
        {"https://host/caf\xC3\xA9", false, "", std::nullopt, ""},
        {"https://host/%zz", false, "", std::nullopt, ""},
        {"https://host:port/", false, "", std::nullopt, ""},
        {"1http://host/", false, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_EQ(url.has_value(), c.valid) << c.text;
        if (!url) continue;
        EXPECT_EQ(url->text, c.text);
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
}

TEST(Url, PathPartsLeaveOutSeparatorsAndDecodeEscapes) {
    // Empty segments from doubled or trailing slashes are left out, and each part is
    // percent-decoded.
    EXPECT_EQ(Url::parse("x://h/alpha//12/")->pathParts(), (std::vector<std::string>{"alpha", "12"}));
    EXPECT_EQ(Url::parse("x://h/a%20b/c")->pathParts(), (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(Url::parse("x://h")->pathParts().empty());
}

TEST(Url, QueryItemsKeepOrderDecodeEscapesAndTellAMissingValue) {
    using Item = Url::QueryItem;
    // "code=" gives an empty value, while "flag" with no '=' gives nullopt. A plus stays a plus,
    // repeated keys keep their order, and the fragment is not read.
    EXPECT_EQ(Url::parse("x://auth?state=a%20b&code=&flag&state=2+3#frag")->queryItems(),
              (std::vector<Item>{{"state", "a b"}, {"code", ""}, {"flag", std::nullopt}, {"state", "2+3"}}));
    // A bare "?" gives an empty list. With no '?' before the fragment, the result is nullopt, even
    // if the fragment itself holds one.
    EXPECT_EQ(Url::parse("x://auth?")->queryItems(), std::vector<Item>{});
    EXPECT_EQ(Url::parse("x://auth#a?b=c")->queryItems(), std::nullopt);
    EXPECT_EQ(Url::parse("x://auth")->queryItems(), std::nullopt);
}

TEST(Url, KeepsThePortDigitsAsWritten) {
    EXPECT_EQ(Url::parse("https://h:00443/x")->port, "00443");
    // Colons inside a bracketed IPv6 host never start a port. An empty port, or a colon in the
    // path, gives nullopt.
    EXPECT_EQ(Url::parse("http://user@[::1]:8080/p")->port, "8080");
    EXPECT_EQ(Url::parse("http://[::1]/p")->port, std::nullopt);
    EXPECT_EQ(Url::parse("http://h:/p")->port, std::nullopt);
    EXPECT_EQ(Url::parse("http://h/p:80")->port, std::nullopt);
}

TEST(Url, JsonTextsThatAreNoUrlFail) {
    EXPECT_EQ(Json::decode<Url>(Json::parse(R"("https://a/b")")).host, "a");
    // Only a JSON string that parses as a Url decodes. An empty string, or a number, throws
    // DecodeError.
    EXPECT_THROW(Json::decode<Url>(Json::parse(R"("")")), Json::DecodeError);
    EXPECT_THROW(Json::decode<Url>(Json::parse("3")), Json::DecodeError);
}

TEST(Percent, EncodesAllButTheKeptCharactersAndDecodesBack) {
    EXPECT_EQ(Percent::encode("a b/c\xC3\xA9", "-._~/"), "a%20b/c%C3%A9");
    // Lenient decoding leaves the malformed escape %zz and the truncated %4 as written.
    EXPECT_EQ(Percent::decode("a%20b%2Fc%C3%A9%zz%4"), "a b/c\xC3\xA9%zz%4");
}

TEST(Percent, StrictDecodingRefusesWhatItCannotReadExactly) {
    EXPECT_EQ(Percent::decodeStrictly("a%20b%2fc%C3%A9%25"), "a b/c\xC3\xA9%");
    EXPECT_EQ(Percent::decodeStrictly(""), "");
    EXPECT_EQ(Percent::decodeStrictly("%00"), std::string(1, '\0'));
    // Strict decoding accepts lowercase hex and %00. It gives nullopt for bad or truncated
    // escapes, and for results that are not well-formed UTF-8, such as a lone %C3, %FF or a raw
    // 0xFF.
    for (const char* text : {"%zz", "%4", "%", "a%g0", "%C3", "%FF", "\xFF"})
        EXPECT_EQ(Percent::decodeStrictly(text), std::nullopt) << text;
}

TEST(Percent, EachSetKeepsItsCharactersAndEscapesTheRestAsUtf8) {
    struct Case {
        std::string text;
        Percent::Allowed allowed;
        std::optional<std::string> encoded;
    };
    // These expectations are the same as those for RequestUrl::encode: UTF-8 escaping outside each
    // set, and nullopt for ill-formed input.
    const Case cases[] = {
        {"a b/c", Percent::Allowed::path, "a%20b/c"},
        {"x?y#z%", Percent::Allowed::path, "x%3Fy%23z%25"},
        {"-._~!$&'()*+,;=:@", Percent::Allowed::path, "-._~!$&'()*+,;=:@"},
        {"é", Percent::Allowed::path, "%C3%A9"},
        {"a/b c@d", Percent::Allowed::segment, "a%2Fb%20c@d"},
        {"a?b c", Percent::Allowed::query, "a?b%20c"},
        {"a&b=c+d?e", Percent::Allowed::queryValue, "a%26b%3Dc%2Bd?e"},
        {"Café 東京", Percent::Allowed::name, "Café%20東京"},
        {"x/../y", Percent::Allowed::name, "x%2F..%2Fy"},
        {"a-b.c_d~e:f@g", Percent::Allowed::name, "a-b.c_d~e%3Af%40g"},
        {"", Percent::Allowed::name, ""},
        {"bad\xff", Percent::Allowed::path, std::nullopt},
        {"bad\xc3", Percent::Allowed::name, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Percent::encode(c.text, c.allowed), c.encoded) << c.text;
}

TEST(UrlResolve, TreatsTheBaseAsAFolderAndEscapesWhatNoAddressMayHold) {
    struct Case {
        std::string base;
        std::string reference;
        std::optional<std::string> resolved;
    };
    // These cases match RequestUrl::resolve. The base acts as a folder, existing escapes stay, dot
    // segments go, and a space, a non-ASCII letter or a bare % gets escaped.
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
    for (const auto& c : cases)
        EXPECT_EQ(Url::resolve(c.base, c.reference), c.resolved) << c.base << " " << c.reference;
}

TEST(UrlWithQuery, AppendsItemsInOrderWithEncodedValues) {
    EXPECT_EQ(Url::withQuery("https://h.example/p", {{"a", "1 2"}, {"b", "x&y"}}),
              "https://h.example/p?a=1%202&b=x%26y");
    EXPECT_EQ(Url::withQuery("https://h.example/p", {}), "https://h.example/p");
    EXPECT_EQ(Url::withQuery("https://h.example/p", {{"a", "\xff"}}), std::nullopt);
}

TEST(UrlOrigin, SchemeHostAndPortWithTheSchemesOwnPort) {
    struct Case {
        const char* address;
        std::optional<Url::Origin> origin;
    };
    // Scheme and host are lowercased, and a missing port is filled in as 443 for https or 80 for
    // http. User info, path and query are dropped. Relative, empty and file addresses have no
    // origin.
    const Case cases[] = {
        {"https://Example.COM/x?y", Url::Origin{"https", "example.com", 443}},
        {"HTTP://127.0.0.1:8080/a", Url::Origin{"http", "127.0.0.1", 8080}},
        {"http://user@h/", Url::Origin{"http", "h", 80}},
        {"https://h:443", Url::Origin{"https", "h", 443}},
        {"/relative/path", std::nullopt},
        {"", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::origin(c.address), c.origin) << c.address;
}

}
