/*
 * Checks the issue drafts made from map risks. Each draft carries the risk's id, a title joining
 * the node title and the note, and a markdown-style description listing level, contract and
 * claimed paths. Risks come from MapFacts::risks over fixture systems and go through
 * MapDraftLog::drafts. Titles are held to MapDraftLog::titleLimit user-perceived characters and
 * cut at grapheme boundaries with an ellipsis. The last test checks that cut against every sample
 * in Unicode's grapheme break test file.
 */
#include "QuillmarshCore/Map/MapInspectorDrafts.h"

#include "MapInspectorFixtures.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <fstream>
#include <sstream>

namespace {

using namespace MapInspectorFixtures;

// Finds a risk by its full id; an unknown id throws, which fails the test.
const MapRiskItem& item(const std::vector<MapRiskItem>& items, const std::string& id) {
    for (const auto& risk : items)
        if (risk.id == id) return risk;
    throw std::runtime_error("no risk " + id);
}

// Drafts a single risk; at(0) throws if no draft comes back.
MapDraftLog draftOf(const MapRiskItem& risk, const MapSystem& system) { return MapDraftLog::drafts({risk}, system).at(0); }

// Line `line` of the description, counted from 1.
std::string descriptionLine(const MapDraftLog& draft, std::size_t line) {
    // at() throws, failing the test, when the description has fewer lines.
    return std::string(Text::allPieces(draft.description, '\n').at(line - 1));
}

TEST(MapDraftLog, DescribesTheRiskAndItsNode) {
    TestSupport::TempDir dir;
    auto system = riskySystem(dir);
    auto items = MapFacts::risks(system);

    // A named risk's full id ends with its own id, and the title is the node title, a colon and
    // the note.
    auto draft = draftOf(item(items, "acme/web/cart/r-17"), system);
    EXPECT_EQ(draft.riskID, "acme/web/cart/r-17");
    EXPECT_EQ(draft.title, "Shopping cart: locks rows");
    EXPECT_EQ(draft.description,
              "From the architecture map; not verified yet. Check it in the code before working on it.\n"
              "\n"
              "High risk on `cart` (Shopping cart), acme/web:\n"
              "\n"
              "> locks rows\n"
              "\n"
              "- Map node: `cart`\n"
              "- Risk id: `r-17`\n"
              "- Level: high\n"
              "- Contract: yes\n"
              "- Paths: `web/cart/**`, `web/pay.js`");

    // A risk without its own id is addressed as #0 and shows no risk id in the description.
    auto own = draftOf(item(items, "acme/web/cart/#0"), system);
    EXPECT_EQ(own.riskID, "acme/web/cart/#0");
    EXPECT_EQ(descriptionLine(own, 8), "- Risk id: none");
    EXPECT_EQ(descriptionLine(own, 9), "- Level: watch");

    // With no contract and no claimed paths, those lines say so in words.
    auto finder = draftOf(item(items, "acme/web/find/#0"), system);
    EXPECT_EQ(descriptionLine(finder, 3), "Info risk on `find` (Finder), acme/web:");
    EXPECT_EQ(descriptionLine(finder, 10), "- Contract: no");
    EXPECT_EQ(descriptionLine(finder, 11), "- Paths: none claimed");

    // When the risk points at a node the system lacks, the node id is used in place of the title.
    // A line break in the note is kept in both the title and the quote, and only the first line
    // gets the `>` marker.
    auto ghost = item(items, "acme/billing/ledger/L1");
    ghost.node.id = "ghost";
    ghost.note = "first line\nsecond line";
    auto missing = draftOf(ghost, system);
    EXPECT_EQ(missing.title, "ghost: first line\nsecond line");
    EXPECT_EQ(descriptionLine(missing, 3), "High risk on `ghost` (ghost), acme/billing:");
    EXPECT_EQ(descriptionLine(missing, 5), "> first line");
    EXPECT_EQ(descriptionLine(missing, 6), "second line");
    EXPECT_EQ(Text::allPieces(missing.description, '\n').back(), "- Paths: none claimed");

    EXPECT_TRUE(MapDraftLog::drafts({}, system).empty());
}

TEST(MapDraftLog, LabelsAMapWithoutARepoByItsTitleOrPlace) {
    // Each map holds one node with an info risk; the first two maps have neither a repo nor a
    // manifest.
    auto risky = [](const std::string& id) { return placed(id, id, std::nullopt, {{std::nullopt, MapRiskLevel::info, "n"}}); };
    MapSystem system(std::vector<LoadedMap>{mapOf(std::nullopt, {risky("a")}), mapOf(std::nullopt, {risky("b")}),
                                            mapOf(manifest("Docs"), {risky("c")})});
    auto drafts = MapDraftLog::drafts(MapFacts::risks(system), system);
    ASSERT_EQ(drafts.size(), 3u);
    // Without a repo, a map is named by its manifest title, or else by its position counted from
    // 1. Risk ids use the position counted from 0.
    EXPECT_EQ(descriptionLine(drafts[0], 3), "Info risk on `a` (a), map 1:");
    EXPECT_EQ(descriptionLine(drafts[1], 3), "Info risk on `b` (b), map 2:");
    EXPECT_EQ(descriptionLine(drafts[2], 3), "Info risk on `c` (c), Docs:");
    EXPECT_EQ(drafts[1].riskID, "1/b/#0");
}

// The title of a risk on the missing node "N" whose note is `note`.
std::string titleFor(const std::string& note) {
    // Node N is missing from the empty system, so the title is "N: " followed by the note.
    MapRiskItem risk{"0/N/#0", {0, "N"}, std::nullopt, 0, MapRiskLevel::info, note, {0, std::nullopt}, false};
    return draftOf(risk, MapSystem(std::vector<LoadedMap>{})).title;
}

TEST(MapDraftLog, CutsTitlesAtWholeCharacters) {
    const std::string e = "e\xCC\x81";                        // e and a combining acute accent
    const std::string family = "👩\u200D👩\u200D👧";        // one emoji of three joined
    struct Case {
        const char* name;
        std::string note;  // after "N: ", three characters
        std::string title;
    };
    // The cases assume a limit of 120: "N: " plus 117 characters fits, and one more keeps 116 and
    // adds the ellipsis, which makes 120 again. Combining and joined sequences count as one
    // character each, and the cut never falls inside one. For example, 115 x and three e clusters
    // make 121, so two clusters go and the ellipsis takes their place.
    const Case cases[] = {
        {"120 stays whole", std::string(117, 'x'), "N: " + std::string(117, 'x')},
        {"121 loses two for the ellipsis", std::string(118, 'x'), "N: " + std::string(116, 'x') + "…"},
        {"combining marks count once", std::string(114, 'x') + e + e + e, "N: " + std::string(114, 'x') + e + e + e},
        {"cut before a combining mark's letter", std::string(115, 'x') + e + e + e, "N: " + std::string(115, 'x') + e + "…"},
        {"emoji count once", family + std::string(116, 'x'), "N: " + family + std::string(116, 'x')},
        {"cut after an emoji", std::string(115, 'x') + family + family + "y", "N: " + std::string(115, 'x') + family + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titleFor(c.note), c.title);
        // characterCount must agree with the cut, so no title exceeds the limit.
        EXPECT_LE(Text::characterCount(titleFor(c.note)), MapDraftLog::titleLimit);
    }
}

std::string utf8(UChar32 scalar) {
    // Four bytes hold the longest UTF-8 encoding of a single scalar.
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, scalar);
    return std::string(bytes, std::size_t(length));
}

// Every sample of Unicode's grapheme break test, set between controls (which break on both sides)
// and padded so the title is 120 characters or one more: the cut lands at a boundary of the sample.
TEST(MapDraftLog, CutsTheUnicodeGraphemeBreakSamplesWhole) {
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    ASSERT_TRUE(file) << "GraphemeBreakTest.txt of the unicode-data package is missing";
    std::string line;
    int samples = 0;
    while (std::getline(file, line)) {
        // Text after `#` is the file's own comment.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> clusters;
        std::string text, word;
        // Each ÷ (a break) opens a new cluster and × (no break) joins; any other word is a hex
        // code point appended to the current cluster. Because a line ends with ÷, the last cluster
        // opened stays empty.
        while (words >> word) {
            if (word == "÷")
                clusters.emplace_back();
            else if (word != "×")
                clusters.back() += utf8(UChar32(std::stoul(word, nullptr, 16)));
        }
        if (clusters.empty()) continue;
        clusters.pop_back();  // after the closing break
        for (const auto& cluster : clusters) text += cluster;
        SCOPED_TRACE(line);
        ++samples;

        // "N", ":", " ", a control, the sample's clusters, a control, padding.
        auto fixed = 5 + clusters.size();
        // fixed counts the five single characters plus one per cluster, so padding of 120 − fixed
        // makes exactly 120 and the title stays whole.
        auto whole = "\x01" + text + "\x01" + std::string(120 - fixed, 'x');
        EXPECT_EQ(titleFor(whole), "N: " + whole);
        // One more x makes 121, so two padding x are dropped and the ellipsis is added. The cut
        // lands in the padding only if the sample's clusters are counted exactly as the file gives
        // them.
        auto longer = "\x01" + text + "\x01" + std::string(121 - fixed, 'x');
        EXPECT_EQ(titleFor(longer), "N: \x01" + text + "\x01" + std::string(119 - fixed, 'x') + "…");
    }
    // Ensures the file was actually parsed, not just opened.
    EXPECT_GT(samples, 500);
}

}
