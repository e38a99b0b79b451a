/*
 * Implements the tab set, the breadcrumb and the tab-row scrolling declared beside them. Each edit
 * to `paths` keeps the paths unique and leaves `active` on one of them, or empty when none remain;
 * `retain` and `fromJson` get this by going through `close` and `make`. Labels are worked out
 * apart from the set, name group by name group. The overflow methods are pure arithmetic on
 * offset, content and visible widths, with one point of slack at each end.
 */
#include "QuillmarshCore/Code/CodeTabs.h"

#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "Platform/TarnJSON.h"

#include <algorithm>
#include <map>
#include <set>

// For example, ["a", "b", "a"] with active "c" gives paths ["a", "b"] with active "a".
CodeTabs CodeTabs::make(std::vector<std::string> paths, std::optional<std::string> active) {
    CodeTabs tabs;
    std::set<std::string> seen;
    for (auto& path : paths)
        if (seen.insert(path).second) tabs.paths.push_back(std::move(path));
    if (active && seen.contains(*active))
        tabs.active = std::move(active);
    else if (!tabs.paths.empty())
        tabs.active = tabs.paths.front();
    return tabs;
}

CodeTabs CodeTabs::fromJson(const Json::Value& value) {
    using JsonFields::as;
    // Anything but an object throws here; past this point no input fails.
    JsonFields::requireObject(value, "a tab set");
    return make(JsonFields::lenient(value, "paths", as<std::vector<std::string>>).value_or(std::vector<std::string>{}),
                JsonFields::lenient(value, "active", as<std::string>));
}

Json::Value CodeTabs::toJson() const {
    Json::Value out = Json::Value::object();
    out["paths"] = Json::encode(paths);
    Json::put(out, "active", active);
    return out;
}

bool CodeTabs::contains(std::string_view path) const { return std::ranges::find(paths, path) != paths.end(); }

void CodeTabs::open(const std::string& path) {
    if (contains(path)) {
        active = path;
        return;
    }
    // With no active tab, or one no longer in the list, the new path goes last. With [a, b, c]
    // active b, opening d gives [a, b, d, c].
    auto at = active ? std::ranges::find(paths, *active) : paths.end();
    paths.insert(at == paths.end() ? paths.end() : at + 1, path);
    active = path;
}

void CodeTabs::close(std::string_view path) {
    auto at = std::ranges::find(paths, path);
    if (at == paths.end()) return;
    bool wasActive = active == path;
    // `place` is where the closed tab stood, which now holds its right-hand neighbour; it is
    // clamped to the new last index. Closing active c in [a, b, c] gives place 2, clamped to 1, so
    // b becomes active.
    auto place = paths.erase(at) - paths.begin();
    if (!wasActive) return;
    if (paths.empty())
        active.reset();
    else
        active = paths[std::min<std::size_t>(static_cast<std::size_t>(place), paths.size() - 1)];
}

// Nothing changes when `than` is not open, and an empty `keeping` keeps only `than`.
void CodeTabs::closeOthers(std::string_view than, const std::function<bool(const std::string&)>& keeping) {
    if (!contains(than)) return;
    std::erase_if(paths, [&](const std::string& path) { return path != than && !(keeping && keeping(path)); });
    active = std::string(than);
}

void CodeTabs::retain(const std::function<bool(const std::string&)>& where) {
    // The loop runs over a copy because `close` erases from `paths`.
    for (const auto& path : std::vector<std::string>(paths))
        if (!where(path)) close(path);
}

std::optional<std::string> CodeTabs::stepped(std::int64_t by) const {
    if (paths.empty()) return std::nullopt;
    auto n = static_cast<std::int64_t>(paths.size());
    auto at = active ? std::ranges::find(paths, *active) : paths.end();
    std::int64_t s = at == paths.end() ? 0 : at - paths.begin();
    // The double modulo keeps negative steps in range: with 3 tabs, the active tab at 0 and `by` =
    // -1, this gives ((-1 % 3) + 3) % 3 = 2, the last tab. A missing active counts from the first
    // tab.
    return paths[static_cast<std::size_t>(((s + by) % n + n) % n)];
}

void CodeTabs::activate(std::string_view path) {
    if (contains(path)) active = std::string(path);
}

namespace {

// The text after the last "/", trailing slashes ignored.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    auto slash = path.rfind('/');
    // "a/b/" gives "b", and "/" alone stays "/".
    return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

// The non-empty pieces before the last slash, so "a//b/c.h" gives ["a", "b"]; a path with no slash
// gives none.
std::vector<std::string> folderComponents(std::string_view path) {
    auto slash = path.rfind('/');
    std::vector<std::string> parts;
    if (slash == std::string_view::npos) return parts;
    for (auto part : Text::allPieces(path.substr(0, slash), '/'))
        if (!part.empty()) parts.emplace_back(part);
    return parts;
}

// Whether the last `j` folders of `a` and `b` are the same; never when either has fewer.
bool sameTail(const std::vector<std::string>& a, const std::vector<std::string>& b, std::size_t j) {
    if (a.size() < j || b.size() < j) return false;
    return std::equal(a.end() - static_cast<std::ptrdiff_t>(j), a.end(), b.end() - static_cast<std::ptrdiff_t>(j));
}

}

// For each path whose name clashes, `j` is the fewest trailing folders no other path in the group
// ends with, falling back to all of its folders. "lib/a.h" and "src/a.h" get "lib" and "src";
// "x/src/a.h" and "y/src/a.h" share "src", so they get "x/src" and "y/src".
std::vector<CodeTabs::Label> CodeTabs::labelsFor(const std::vector<std::string>& paths) {
    std::vector<Label> labels;
    std::map<std::string, std::vector<std::size_t>> byName;
    for (std::size_t at = 0; at < paths.size(); ++at) {
        labels.push_back({paths[at], lastComponent(paths[at]), std::nullopt});
        byName[labels.back().name].push_back(at);
    }
    for (const auto& [name, group] : byName) {
        if (group.size() < 2) continue;
        std::vector<std::vector<std::string>> folders;
        for (auto at : group) folders.push_back(folderComponents(paths[at]));
        for (std::size_t g = 0; g < group.size(); ++g) {
            const auto& mine = folders[g];
            // A clashing path with no folder gets no detail.
            if (mine.empty()) continue;
            auto k = mine.size();
            std::size_t j = k;
            for (std::size_t tried = 1; tried < k; ++tried) {
                bool shared = false;
                for (std::size_t other = 0; other < group.size() && !shared; ++other)
                    shared = other != g && sameTail(mine, folders[other], tried);
                if (!shared) {
                    j = tried;
                    break;
                }
            }
            std::vector<std::string> tail(mine.end() - static_cast<std::ptrdiff_t>(j), mine.end());
            labels[group[g]].detail = Text::joined(tail, "/");
        }
    }
    return labels;
}

// "src//app/main.c" gives src (path "src"), app ("src/app") and main.c ("src/app/main.c"), with
// only main.c not a folder.
std::vector<CodeBreadcrumb::Segment> CodeBreadcrumb::segments(std::string_view of) {
    std::vector<Segment> found;
    std::string path;
    for (auto part : Text::allPieces(of, '/')) {
        if (part.empty()) continue;
        if (!path.empty()) path += '/';
        path += part;
        found.push_back({std::string(part), path, true});
    }
    if (!found.empty()) found.back().isFolder = false;
    return found;
}

// Both tests allow one point of slack, so a row scrolled by less than a point, or wider than its
// space by less than a point, shows no more marker.
bool CodeTabOverflow::moreBefore() const { return offset > 1 && visible + 1 < content; }

bool CodeTabOverflow::moreAfter() const { return offset + visible < content - 1 && visible + 1 < content; }

// `largest` is the furthest possible offset. The edge margin is added only where the range is not
// already within a point of the row's start or end. For example, offset 0, visible 300, content
// 1000 and range [400, 500] gives 500 + 44 - 300 = 244.
std::optional<double> CodeTabOverflow::reveal(double lower, double upper) const {
    auto largest = std::max(content - visible, 0.0);
    auto leading = lower > 1 ? edge : 0, trailing = upper < content - 1 ? edge : 0;
    std::optional<double> to;
    if (lower - leading < offset)
        to = lower - leading;
    else if (offset + visible < upper + trailing)
        to = upper + trailing - visible;
    if (to) to = std::clamp(*to, 0.0, largest);
    return to;
}

double CodeTabOverflow::page(bool forward) const {
    // A page is the visible width less 60, but at least 60% of it: visible 100 steps 60, and
    // visible 500 steps 440.
    auto step = std::max(visible - 60, 0.6 * visible);
    return std::clamp(offset + (forward ? step : -step), 0.0, std::max(content - visible, 0.0));
}
