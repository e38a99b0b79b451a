/*
 * Checks guest handling for planned blocks. GuestEmail::parse splits typed text into guests and
 * rejected pieces, and GuestEmail::isValid checks one address. GuestBook::people gathers guests
 * from earlier blocks, newest first, and GuestBook::suggestions ranks them for what is being
 * typed. isValid is checked on fixed rows and against Python's re running the same pattern on 3000
 * seeded random texts, so that test needs python3 on the path.
 */
#include "QuillmarshCore/Planner/Guests.h"

#include "PlannerSamples.h"
#include "Platform/Json.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using Schedule::Guest;

namespace {

// The form parse and the guest book are expected to return: response needsAction and the last flag
// false, whatever a stored guest had answered.
Guest guest(std::string email, std::optional<std::string> name = std::nullopt) {
    return {std::move(email), std::move(name), Guest::Response::needsAction, false};
}

using PlannerSamples::at;

// Only start, an optional update time and guests are set, which are what GuestBook::people reads.
Schedule::Block guestedBlock(const char* start, std::optional<const char*> updated, std::vector<Guest> guests) {
    Schedule::Block b;
    b.start = at(start);
    if (updated) b.updatedAt = at(*updated);
    b.guests = std::move(guests);
    return b;
}

std::vector<std::string> emails(const std::vector<Guest>& guests) {
    std::vector<std::string> out;
    for (const auto& g : guests) out.push_back(g.email);
    return out;
}

}

TEST(GuestEmail, ReadsTypedTextIntoGuestsAndRejections) {
    using Parsed = GuestEmail::Parsed;
    const struct {
        const char* typed;
        Parsed parsed;
    } cases[] = {
        {R"("Ann Lee" <Ann@X.org>, ann@x.org; bad@x)", {{guest("ann@x.org", "Ann Lee")}, {"bad@x"}}},
        {"'Bo' <bo@x.org>", {{guest("bo@x.org", "Bo")}, {}}},
        {"cy@x.org <dan@x.org>", {{guest("dan@x.org", "cy@x.org")}, {}}},
        {"Ann <ann@x.org> <bo@x.org>", {{guest("ann@x.org", "Ann")}, {"<bo@x.org>"}}},
        {"Ann <ann@x.org> bo@x.org", {{guest("ann@x.org", "Ann"), guest("bo@x.org")}, {}}},
        {"Ann <ann@x.org", {{}, {"Ann", "<ann@x.org"}}},
        {"Ann <>", {{}, {""}}},
        {"<  Ann@X.ORG\t>", {{guest("ann@x.org")}, {}}},
        {"Lee, Ann <ann@x.org>", {{guest("ann@x.org", "Ann")}, {"Lee"}}},
        {"A@x.org\na@X.org", {{guest("a@x.org")}, {}}},
        {"nope nope", {{}, {"nope", "nope"}}},
        {"a@x.org b@x.org\tc@x.org", {{guest("a@x.org"), guest("b@x.org"), guest("c@x.org")}, {}}},
        {" ,;\n ;\t, ", {}},
        {"\" ' \" <a@x.org>", {{guest("a@x.org")}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(GuestEmail::parse(c.typed), c.parsed) << c.typed;
}

TEST(GuestEmail, ChecksOneAddressAsPythonsReDoes) {
    // One @, no spaces or brackets, a dot after it and a final part of at least two characters;
    // surrounding spaces are not trimmed.
    const std::pair<const char*, bool> fixed[] = {
        {"a@b.co", true}, {"A@B.CO", true}, {"a@b.c", false}, {"a@b@c.co", false}, {"a b@c.co", false},
        {"a@b.c.de", true}, {"a@bc", false}, {" a@b.co", false},
    };
    for (auto [text, valid] : fixed) EXPECT_EQ(GuestEmail::isValid(text), valid) << text;

    // Random texts over the characters that matter to the pattern, checked against the same pattern
    // in Python's re (whose \s and $ agree with ICU's on these characters).
    const std::vector<std::string> alphabet{"a", "Z", "0", "@", ".", " ", "<", ">", ",", ";", "\t", "\n", "\u00E9", "-"};
    // Fixed seed, so the same texts, and any failure, repeat on every run.
    std::mt19937 random(93);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 9);
    Json::Value texts = Json::Value::array();
    std::vector<bool> ours;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) {
            // Lean towards letters so that some texts are addresses.
            text += random() % 2 ? alphabet[pick(random)] : "a";
            if (n == 5) text += "@";
            if (n == 3) text += ".";
        }
        texts.push_back(text);
        ours.push_back(GuestEmail::isValid(text));
    }
    TestSupport::TempDir dir;
    // Each text is one element of a JSON array, so tabs, newlines and non-ASCII letters reach the
    // script as part of their text.
    TestSupport::writeFile(dir / "texts.json", Json::compact(texts));
    // Prints one 1 or 0 per text in input order, which lets the loop below pair Python's lines
    // with ours by index.
    TestSupport::writeFile(dir / "oracle.py", R"(import json, re, sys
pattern = re.compile(r"^[^\s@<>,;]+@[^\s@<>,;]+\.[^\s@<>,;]{2,}$")
for text in json.load(open(sys.argv[1], encoding="utf-8")):
    print(1 if pattern.search(text) else 0)
)");
    // A non-zero status, such as a missing python3, ends the test before any comparison.
    auto result = TestSupport::shell("python3 " + (dir / "oracle.py").string() + " " + (dir / "texts.json").string());
    ASSERT_EQ(result.status, 0);
    std::istringstream theirs(result.output);
    std::string line;
    std::size_t valid = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Fewer lines than texts stop the test instead of comparing against nothing.
        ASSERT_TRUE(std::getline(theirs, line));
        EXPECT_EQ(ours[i], line == "1") << Json::compact(texts[i]);
        valid += ours[i];
    }
    // More than 100 valid texts show that the comparison covered the accepting side as well as
    // rejections.
    EXPECT_GT(valid, 100u);
}

TEST(GuestBook, GathersPastGuestsNewestFirst) {
    EXPECT_TRUE(GuestBook::people({}).empty());
    Guest answered{"Ann@X.org", "Ann Lee", Guest::Response::accepted, true};
    const std::vector<Schedule::Block> blocks{
        guestedBlock("2025-03-01T09:00:00Z", std::nullopt, {guest("ann@x.org", "Ann"), guest("bo@x.org")}),
        guestedBlock("2025-01-01T09:00:00Z", "2025-03-02T00:00:00Z", {answered, guest("cy@x.org")}),
        guestedBlock("2025-03-02T00:00:00Z", std::nullopt, {guest("dan@x.org")}),
    };
    auto people = GuestBook::people(blocks);
    EXPECT_EQ(people, (std::vector<Guest>{guest("Ann@X.org", "Ann Lee"), guest("cy@x.org"), guest("dan@x.org"),
                                          guest("bo@x.org")}));
}

TEST(GuestBook, SuggestsMatchesAtTheStartOfAWordFirst) {
    const std::vector<Guest> known{guest("zed@x.org", "Joanna Ward"), guest("ward@y.org", "Bo"),
                                   guest("edward@x.org"), guest("Ann@x.org", "Ann Lee"),
                                   guest("ann@x.org", "Ward Twin"), guest("kim@x.org", "Kim  wardell")};
    const struct {
        const char* typed;
        std::set<std::string> excluding;
        std::size_t limit;
        std::vector<std::string> emails;
    } cases[] = {
        {" Ward\t", {}, 10, {"zed@x.org", "ward@y.org", "kim@x.org", "edward@x.org"}},
        {"ward", {"ward@y.org"}, 10, {"zed@x.org", "kim@x.org", "edward@x.org"}},
        {"ward", {}, 2, {"zed@x.org", "ward@y.org"}},
        {"ward", {}, 0, {}},
        {"lee", {}, 10, {"Ann@x.org"}},
        {"twin", {}, 10, {}},
        {" \t", {}, 10, {}},
        {"x.org", {}, 10, {"zed@x.org", "edward@x.org", "Ann@x.org", "kim@x.org"}},
    };
    for (const auto& c : cases) EXPECT_EQ(emails(GuestBook::suggestions(c.typed, known, c.excluding, c.limit)), c.emails) << c.typed;
    Guest answered{"a@x.org", "A", Guest::Response::declined, true};
    // A suggestion comes back with its answer reset to the fresh state.
    EXPECT_EQ(GuestBook::suggestions("a", {answered}, {}, 1), std::vector<Guest>{guest("a@x.org", "A")});
}
