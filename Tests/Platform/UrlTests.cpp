#include "Platform/Url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, ReadsTheGenericSyntaxAndRefusesTheRest) {
    struct Case { const char* text; bool valid; const char* scheme; std::optional<std::string> host; const char* path; };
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
    EXPECT_EQ(Url::parse("x://h/alpha//12/")->pathParts(), (std::vector<std::string>{"alpha", "12"}));
    EXPECT_EQ(Url::parse("x://h/a%20b/c")->pathParts(), (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(Url::parse("x://h")->pathParts().empty());
}

TEST(Url, JsonTextsThatAreNoUrlFail) {
    EXPECT_EQ(Json::decode<Url>(Json::parse(R"("https://a/b")")).host, "a");
    EXPECT_THROW(Json::decode<Url>(Json::parse(R"("")")), Json::DecodeError);
    EXPECT_THROW(Json::decode<Url>(Json::parse("3")), Json::DecodeError);
}

TEST(Percent, EncodesAllButTheKeptCharactersAndDecodesBack) {
    EXPECT_EQ(Percent::encode("a b/c\xC3\xA9", "-._~/"), "a%20b/c%C3%A9");
    EXPECT_EQ(Percent::decode("a%20b%2Fc%C3%A9%zz%4"), "a b/c\xC3\xA9%zz%4");
}

}
