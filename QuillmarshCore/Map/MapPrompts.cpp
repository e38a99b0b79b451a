/*
 * Builds the plain-text briefs handed to map agents, each assembled as a vector of lines and
 * finished by `lines`. Empty strings in those vectors become the blank lines between paragraphs.
 * Text written by the person, such as a flow description or a note, goes through `quote` so it
 * reads as a block quote. Repository names come from `repoLabel`, which prefers the manifest's
 * repository over the map's title. No state is kept: each function builds a fresh string from its
 * arguments.
 */
#include "QuillmarshCore/Map/MapPrompts.h"

#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace MapPrompts {
namespace {

// Joins the lines and then appends one line feed, so {"a", "", "b"} becomes "a\n\nb\n", with the
// empty element giving the blank line.
std::string lines(const std::vector<std::string>& list) { return Text::joined(list, "\n") + "\n"; }

// The manifest's repository, else the map's title.
std::string repoLabel(const MapSystem& system, int map) {
    // An index outside the maps skips the manifest and falls through to `title`, which names it
    // "map <index + 1>".
    if (map >= 0 && static_cast<std::size_t>(map) < system.maps.size()) {
        const auto& manifest = system.maps[static_cast<std::size_t>(map)].manifest;
        // A manifest without a repo also falls back to the title.
        if (manifest && manifest->repo) return *manifest->repo;
    }
    return system.title(map);
}

std::string upper(std::string_view word) {
    std::string result(word);
    // Only the ASCII letters a to z are shifted by 32 to upper case, so "high" becomes "HIGH".
    // Every other byte, including each byte of a multibyte UTF-8 character, is left as it is.
    std::ranges::transform(result, result.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return result;
}

}

std::string createMap(std::string_view repo) {
    // A single fixed text around the repository name. Unlike the other briefs it does not go
    // through `lines`, so it supplies its own final line feed.
    return "Make the first architecture map of " + std::string(repo) +
           " with the pennoak:map skill: run `/pennoak:map init`.\n\n"
           "Follow the skill: read the repository, write `.pennoak/map/` (map.json, a node per module, table, "
           "route, screen, library and outside service that matters, and the 3 to 8 flows a newcomer most needs), "
           "run the check until it is clean or every remaining finding is explained, and commit the map on a "
           "branch of its own.\n";
}

std::string catchUp(std::string_view repo, const std::optional<std::string>& base, bool onBase,
                    const std::vector<MapFinding>& findings) {
    std::vector<std::string> list{"Bring the architecture map of " + std::string(repo) +
                                      " back in line with the code with the pennoak:map skill: run "
                                      "`/pennoak:map refresh`.",
                                  ""};
    // The branch paragraph needs both conditions: `onBase` without a base, or a base while not on
    // it, leaves the paragraph out.
    if (onBase && base)
        list.insert(list.end(), {"The map to fix is the one on " + *base + ". Work in a new worktree on a new branch "
                                 "cut from " + *base + ", never on " + *base +
                                 " itself, and end by opening a pull request.",
                                 ""});
    if (!findings.empty()) {
        // Caps the list: with 75 findings, the first 60 are written in order and a line "- and 15
        // more" follows.
        constexpr std::size_t listed = 60;
        list.insert(list.end(), {"The check reports, as of now:", ""});
        for (std::size_t index = 0; index < findings.size() && index < listed; ++index) {
            const auto& finding = findings[index];
            // The location is the file if set, else the path, else nothing; a finding with neither
            // reads "- code: message".
            auto where = finding.file ? " " + *finding.file : finding.path ? " " + *finding.path : std::string();
            list.push_back("- " + finding.code + where + ": " + finding.message);
        }
        if (findings.size() > listed) list.push_back("- and " + std::to_string(findings.size() - listed) + " more");
        list.push_back("");
    }
    list.push_back("Fix the drift (claim or ignore unclaimed files, remove dead paths, mend flow steps), run the "
                   "check until it is clean, and commit the map change on its own.");
    return lines(list);
}

std::string quote(std::string_view text) {
    std::vector<std::string> quoted;
    // Trimming first keeps blank lines off the quote's ends. Interior empty lines still each get
    // their own "> " prefix, and the result has no trailing line feed because it becomes one
    // element of a brief's line list.
    auto trimmed = Text::trimmed(text);
    for (auto line : Text::allPieces(trimmed, '\n')) quoted.push_back("> " + std::string(line));
    return Text::joined(quoted, "\n");
}

std::string newFlow(std::string_view description, const std::optional<std::pair<std::string, std::string>>& start,
                    std::string_view repo) {
    std::vector<std::string> list{
        "Add a flow to the architecture map of " + std::string(repo) +
            " with the pennoak:map skill: run `/pennoak:map flow`.",
        "", "The flow, in the person's words:", "", quote(description), ""};
    // The start line appears only when an (id, title) pair is given; the id goes in backticks and
    // the title in parentheses.
    if (start) {
        list.push_back("It starts at the node `" + start->first + "` (" + start->second + ").");
        list.push_back("");
    }
    list.insert(list.end(),
                {"1. Trace it through the code: find where it starts and each call, read and write it makes, in order.",
                 "2. Write `.pennoak/map/flows/<id>.json` as the format says: a kebab-case id, a title a newcomer "
                 "would recognise, the actor, and one step per hop along existing edges. Mark a step that "
                 "deliberately starts somewhere new with `\"meanwhile\": true`.",
                 "3. If the code takes a hop the map has no edge or node for, add the edge (or the node) to the map "
                 "rather than leaving the step unmatched.",
                 "4. Run the check (`/pennoak:map check`) and fix what it reports for your change.",
                 "5. Commit the map change on its own, with a message that names the flow."});
    return lines(list);
}

std::string riskBrief(const std::vector<MapRiskItem>& risks, const MapSystem& system, Filing filing,
                      std::string_view epicTitle, std::string_view note) {
    // A std::set drops repeated labels and sorts them, so any number of risks from two
    // repositories still names each repository once, joined by " and ".
    std::set<std::string> labels;
    for (const auto& risk : risks) labels.insert(repoLabel(system, risk.node.map));
    auto count = risks.size();
    std::vector<std::string> list{
        "Turn " + std::to_string(count) + " risk" + (count == 1 ? "" : "s") + " from the architecture map of " +
            Text::joined({labels.begin(), labels.end()}, " and ") + " into logs.",
        "",
        "Risks on the map were written by a mapping agent and have not been checked. For each one:",
        "",
        "1. Verify it in the code first: read the paths the node claims and what they call.",
        "2. If it does not hold, drop it; if it holds differently, correct it. Do not file what you could not confirm.",
        "3. File what holds with the pennoak:add skill's discipline (a title that says the problem, the evidence with "
        "file and line, what done looks like), naming the map node id and the risk id in the log.",
        filing == Filing::logs ? "4. File one log per risk, on its own."
                               : "4. File them as one epic titled \"" + std::string(epicTitle) +
                                     "\", with a log per risk under it.",
        "5. When done, report what you filed, and each risk you could not confirm and why.",
        ""};
    // A note that is empty or only whitespace adds no section.
    if (!Text::trimmed(note).empty()) list.insert(list.end(), {"From the person who asked:", "", quote(note), ""});
    list.push_back("The risks:");

    auto regions = MapFacts::regions(system);
    std::size_t number = 0;
    for (const auto& risk : risks) {
        const auto* node = system.node(risk.node);
        // The risk's area is looked up among the regions by id. A match gives the region's title;
        // otherwise the area's feature is used, else "no area".
        auto region = std::ranges::find(regions, risk.area, &MapRegion::id);
        auto area = region != regions.end() ? region->title : risk.area.feature.value_or("no area");
        list.push_back("");
        // Pre-increment numbers the risks from 1, and the level's raw word is shown upper-cased,
        // as in "2. HIGH: ...".
        list.push_back(std::to_string(++number) + ". " + upper(rawValue(risk.level)) + ": " + risk.note);
        list.push_back("   - repo: " + repoLabel(system, risk.node.map));
        // The node can be missing from the system; its id then stands in for its title, and its
        // paths read "none claimed".
        list.push_back("   - node: `" + risk.node.id + "` (" + (node ? node->title : risk.node.id) + "), area " + area +
                       (risk.contract ? ", a contract (callers outside the repo depend on its shape)" : ""));
        list.push_back("   - risk id: " + risk.riskID.value_or("none (the risk has no id; name it by its node and text)"));
        list.push_back("   - paths: " +
                       (node && !node->paths.empty() ? Text::joined(node->paths, ", ") : std::string("none claimed")));
    }
    return lines(list);
}

}
