// The map against the repository: paths no node claims, patterns that match no path, paths that
// unrelated nodes both claim, and the coverage figure. Each path is tried only against the patterns
// whose leading literal segments it begins with, plus the patterns that start with a wildcard, so a
// repository whose code all sits under one folder costs no more per path than a spread-out one.
#include "QuillmarshCore/Map/MapCheckRun.h"

#include "QuillmarshCore/Map/MapGlob.h"

#include <algorithm>
#include <cmath>

namespace MapCheck {

namespace {

struct PatternRef {
    std::size_t node;
    std::size_t pattern;
};

// The patterns filed in a tree of folders by their leading literal segments; the root holds those
// that start with a wildcard.
class PatternIndex {
public:
    void add(const std::vector<MapGlob::Units>& lead, PatternRef ref) {
        std::size_t at = 0;
        for (const auto& segment : lead) {
            auto [child, added] = folders_[at].below.try_emplace(segment, folders_.size());
            std::size_t next = child->second;  // read before a new folder may move this one
            if (added) folders_.emplace_back();
            at = next;
        }
        folders_[at].here.push_back(ref);
    }

    // Every pattern whose lead the path begins with.
    template <class Try>
    void candidates(const MapGlob::Compiled::Path& path, Try tryAll) const {
        std::size_t at = 0;
        tryAll(folders_[at].here);
        for (const auto& segment : path.segments) {
            auto child = folders_[at].below.find(segment);
            if (child == folders_[at].below.end()) return;
            at = child->second;
            tryAll(folders_[at].here);
        }
    }

private:
    struct Folder {
        std::map<MapGlob::Units, std::size_t> below;
        std::vector<PatternRef> here;
    };
    std::vector<Folder> folders_{1};
};

}

Coverage checkCoverage(Run& run, const Input& input) {
    // Views of the paths, not copies: a large repository has hundreds of thousands of them.
    std::vector<std::string_view> paths(input.files.begin(), input.files.end());
    std::ranges::stable_sort(paths, jsLess);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    std::vector<const NodeFacts*> nodes;
    for (const auto& id : run.graph.order) nodes.push_back(run.graph.node(id));
    std::ranges::stable_sort(nodes, [](const NodeFacts* a, const NodeFacts* b) { return jsLess(a->id, b->id); });

    std::vector<std::vector<MapGlob::Compiled>> compiled(nodes.size());
    PatternIndex index;
    for (std::size_t node = 0; node < nodes.size(); ++node) {
        for (std::size_t pattern = 0; pattern < nodes[node]->paths.size(); ++pattern) {
            const auto& glob = compiled[node].emplace_back(nodes[node]->paths[pattern]);
            index.add(glob.literalLead(), {node, pattern});
        }
    }
    std::vector<MapGlob::Compiled> ignore(run.manifest.ignore.begin(), run.manifest.ignore.end());

    std::vector<std::vector<bool>> matched(nodes.size());  // by node, then pattern, by position
    for (std::size_t node = 0; node < nodes.size(); ++node) matched[node].resize(compiled[node].size());
    std::vector<std::pair<std::string_view, std::vector<std::size_t>>> claimed;
    int total = 0;
    for (const auto& path : paths) {
        MapGlob::Compiled::Path split(path);
        std::vector<std::size_t> claimants;
        auto tryAll = [&](const std::vector<PatternRef>& candidates) {
            for (const auto& ref : candidates) {
                if (!compiled[ref.node][ref.pattern].matches(split)) continue;
                matched[ref.node][ref.pattern] = true;
                claimants.push_back(ref.node);
            }
        };
        index.candidates(split, tryAll);
        if (path.starts_with(root) && path.substr(root.size()).starts_with('/')) continue;
        if (std::ranges::any_of(ignore, [&](const auto& glob) { return glob.matches(split); })) continue;
        ++total;
        std::ranges::sort(claimants);
        claimants.erase(std::unique(claimants.begin(), claimants.end()), claimants.end());
        if (!claimants.empty()) {
            claimed.emplace_back(path, std::move(claimants));
            continue;
        }
        MapFinding unclaimed;
        unclaimed.code = "unclaimed";
        unclaimed.message = std::string(path) + " is claimed by no node and not ignored";
        unclaimed.path = std::string(path);
        run.findings.drift.push_back(std::move(unclaimed));
    }

    for (std::size_t node = 0; node < nodes.size(); ++node) {
        const auto& patterns = nodes[node]->paths;
        for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
            // The same text twice is one pattern: a match of either is a match of both.
            bool live = false;
            for (std::size_t same = 0; same < patterns.size() && !live; ++same)
                live = patterns[same] == patterns[pattern] && matched[node][same];
            if (live) continue;
            MapFinding dead;
            dead.code = "dead";
            dead.message = "\"" + patterns[pattern] + "\" matches no file";
            dead.file = nodes[node]->file;
            dead.node = nodes[node]->id;
            dead.pattern = patterns[pattern];
            run.findings.drift.push_back(std::move(dead));
        }
    }

    for (const auto& [path, claimants] : claimed) {
        std::vector<std::string> kept;
        for (auto claimant : claimants) {
            const auto& id = nodes[claimant]->id;
            bool isParent = std::ranges::any_of(claimants, [&](std::size_t other) { return nodes[other]->parent == id; });
            if (!isParent) kept.push_back(id);
        }
        if (kept.size() < 2) continue;
        MapFinding multi;
        multi.code = "multi-claim";
        multi.path = std::string(path);
        std::string joined;
        for (const auto& id : kept) joined += (joined.empty() ? "" : ", ") + id;
        multi.message = std::string(path) + " is claimed by " + joined;
        multi.nodes = kept;
        run.findings.info.push_back(std::move(multi));
    }

    auto count = static_cast<int>(claimed.size());
    double percent = total == 0 ? 100 : std::floor(double(count) / double(total) * 1000 + 0.5) / 10;
    return {count, total, percent};
}

}
