/*
 * Checks FirstRun::Version: lenient parsing of up to three numeric parts with an optional
 * pre-release and build, semantic-versioning order, equality and hashing that ignore build
 * metadata, and printing through description.
 */
#include "QuillmarshCore/Agents/FirstRunVersion.h"

#include <gtest/gtest.h>

namespace {

using FirstRun::Version;

TEST(FirstRunVersion, ParsesLeniently) {
    struct Case {
        std::string text;
        std::optional<Version> version;
    };
    // Missing parts become 0. Text after the third number is ignored unless it starts a
    // pre-release or build. Surrounding blanks are trimmed, but a "v" prefix, an empty part, an
    // empty identifier or a number beyond INT64_MAX fails.
    const Case cases[] = {
        {"1.2.3", Version(1, 2, 3)},
        {"7", Version(7, 0, 0)},
        {"1.2", Version(1, 2, 0)},
        {"1.2.3.4", Version(1, 2, 3)},
        {"1.2.3.x", Version(1, 2, 3)},
        {"1.2.3beta", Version(1, 2, 3)},
        {"2.0.0-beta.1", Version(2, 0, 0, {"beta", "1"})},
        {"1.0.0+build.5", Version(1, 0, 0)},
        {"1.0.0-rc.1+build-7", Version(1, 0, 0, {"rc", "1"})},
        {" \t1.2.3 ", Version(1, 2, 3)},
        {"1.2.3\n", Version(1, 2, 3)},               // the line break lands in the ignored tail
        {"1.2.3-rc\n", Version(1, 2, 3, {"rc\n"})},  // ... or in the last identifier
        {"9223372036854775807.0.0", Version(INT64_MAX, 0, 0)},
        {"1.2.x", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"1..2", std::nullopt},
        {"", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.2.3-a..b", std::nullopt},
        {"9223372036854775808.0.0", std::nullopt},  // does not fit
        {"1.\xD9\xA3.0", std::nullopt},             // an Arabic-Indic digit is numeric, not ASCII
        {"1.2\xD9\xA3.0", std::nullopt},
    };
    // Comparing descriptions too checks that pre-release identifiers print back as parsed.
    for (const auto& c : cases) {
        auto parsed = Version::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.version.has_value()) << c.text;
        if (parsed && c.version) {
            EXPECT_EQ(*parsed, *c.version) << c.text;
            EXPECT_EQ(parsed->description(), c.version->description()) << c.text;
        }
    }
}

TEST(FirstRunVersion, OrdersAsSemanticVersioningDoes) {
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                               "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                               "1.1.0",       "1.9.0",         "1.10.0",
                               "2.0.0"};
    // Every ordered pair is checked, so both < and >= must agree with the list's order in every
    // case.
    for (size_t i = 0; i < std::size(ascending); ++i)
        for (size_t j = 0; j < std::size(ascending); ++j) {
            auto a = *Version::parse(ascending[i]), b = *Version::parse(ascending[j]);
            EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(a >= b, i >= j) << ascending[i] << " >= " << ascending[j];
        }
    EXPECT_LT(Version(1, 0, 0, {"-2"}), Version(1, 0, 0, {"1"}));  // identifiers read as signed numbers
    // Build metadata plays no part in equality.
    EXPECT_EQ(*Version::parse("1.0.0+a"), *Version::parse("1.0.0+b"));
    // "1.2" and 1.2.0 are equal and hash alike.
    EXPECT_EQ(std::hash<Version>{}(*Version::parse("1.2")), std::hash<Version>{}(Version(1, 2, 0)));
}

TEST(FirstRunVersion, PrintsWithoutBuildMetadata) {
    // description drops the build part and always prints three numbers.
    EXPECT_EQ(Version::parse("2.0.0-beta.1+exp")->description(), "2.0.0-beta.1");
    EXPECT_EQ(Version::parse("1.2")->description(), "1.2.0");
}

}
