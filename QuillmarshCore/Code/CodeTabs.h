#pragma once
// The open tabs of one workspace's code view: repository-relative paths in tab order and the
// active one. No path occurs twice; `active` names one of the paths, or none when there are none.
// Beside it, the breadcrumb of a path and the scroll arithmetic of a tab row wider than its space.
// Plain values; the view owns them and redraws from them.
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CodeTabs {
    std::vector<std::string> paths;
    std::optional<std::string> active;

    // Keeps the first occurrence of each path; an `active` that is not among them becomes the
    // first path (none without paths).
    static CodeTabs make(std::vector<std::string> paths, std::optional<std::string> active);

    // What a tab shows: the file's name, and the end of its folder when another tab has that name.
    struct Label {
        std::string path;
        std::string name;
        std::optional<std::string> detail;
        bool operator==(const Label&) const = default;
    };

    std::size_t count() const { return paths.size(); }
    bool isEmpty() const { return paths.empty(); }
    bool contains(std::string_view path) const;
    // Selects an open file where it stands; opens another right after the active tab.
    void open(const std::string& path);
    // The active tab's place passes to its right-hand neighbour, or the new last tab.
    void close(std::string_view path);
    // Keeps `than` (made active) and the others `keeping` keeps, in their order.
    void closeOthers(std::string_view than, const std::function<bool(const std::string&)>& keeping);
    // Closes, one by one as `close` does, every tab `where` does not keep.
    void retain(const std::function<bool(const std::string&)>& where);
    // The tab `by` places from the active one, wrapping at both ends; none without tabs.
    std::optional<std::string> stepped(std::int64_t by) const;
    void activate(std::string_view path);
    std::vector<Label> labels() const { return labelsFor(paths); }
    // Folder details only where names clash: the fewest trailing folders that tell the path apart.
    static std::vector<Label> labelsFor(const std::vector<std::string>& paths);

    bool operator==(const CodeTabs&) const = default;

    // Fails only when the value is not an object; unreadable "paths" or "active" read as empty.
    static CodeTabs fromJson(const Json::Value& value);
    Json::Value toJson() const;
};

namespace CodeBreadcrumb {

struct Segment {
    std::string name;
    std::string path;  // up to and including this segment
    bool isFolder = false;
    const std::string& id() const { return path; }
    bool operator==(const Segment&) const = default;
};

// The path's parts outermost first, empty parts dropped; all but the last are folders.
std::vector<Segment> segments(std::string_view of);

}

// The tab row's horizontal scroll, in points.
struct CodeTabOverflow {
    double offset = 0;
    double content = 0;  // all tabs
    double visible = 0;
    // Kept between a revealed tab and the end of the visible part.
    static constexpr double edge = 44;

    bool moreBefore() const;
    bool moreAfter() const;
    // The offset that brings [lower, upper] into view; none when it is in view already.
    std::optional<double> reveal(double lower, double upper) const;
    double page(bool forward) const;
    bool operator==(const CodeTabOverflow&) const = default;
};
