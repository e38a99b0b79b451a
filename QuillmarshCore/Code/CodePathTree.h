#pragma once
// The Code tab's folder tree over a flat list of repository-relative file paths, without tree
// nodes: the paths are kept sorted and every question (what lies directly in a folder, how many
// files lie under it, which rows to draw, which folders to open to show a file) is a binary
// search or a walk over one folder's range of the list. Folders exist only as the common prefix of
// their files. Offsets are UTF-8 bytes. Pure values; `children` and `rows` sort names in the
// person's locale order (or `locale`'s when set), numbers by value and case ignored.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One row of the flattened tree as the file panel draws it.
struct CodeTreeRow {
    std::string path;
    std::int64_t depth = 0;       // 0 for the top level
    std::int64_t labelStart = 0;  // where the label begins in `path`
    bool isFolder = false;
    bool isOpen = false;          // never for a file
    std::int64_t count = 1;       // files under a folder; 1 for a file

    const std::string& id() const { return path; }
    // The row's own name, or for a folder standing for a chain of single-child folders the chain.
    std::string label() const;
    // What `label` hangs under; empty at the top.
    std::string parent() const;
    bool operator==(const CodeTreeRow&) const = default;
};

struct CodePathTree {
    struct Child {
        std::string name;
        std::string path;  // a folder's without a trailing "/"
        bool isFolder = false;
        std::int64_t count = 1;
        bool operator==(const Child&) const = default;
    };

    // Sorted in code-point order, canonically equivalent paths counted as one, no duplicates.
    std::vector<std::string> paths;
    // The locale whose order names are shown in; empty for the person's own.
    std::string locale;

    CodePathTree() = default;
    // Sorts the paths and drops duplicates.
    explicit CodePathTree(std::vector<std::string> paths);
    // Keeps `sorted` as it is: the caller promises it is sorted and free of duplicates.
    static CodePathTree fromSorted(std::vector<std::string> sorted);

    bool isEmpty() const { return paths.empty(); }
    // The index range of the files under `folder`; the empty text is the root.
    std::pair<std::size_t, std::size_t> range(std::string_view folder) const;
    std::size_t count(std::string_view folder) const;
    bool contains(std::string_view path) const;
    // What lies directly in `folder`: its folders, then its files, each in name order.
    std::vector<Child> children(std::string_view folder) const;
    // The folder paths that lead to `path`, outermost first.
    static std::vector<std::string> ancestors(std::string_view path);
    std::vector<CodeTreeRow> rows(const std::function<bool(const std::string&)>& isOpen) const;
    // The folder rows that must be open for the file's row to show.
    std::vector<std::string> openPathsToShow(std::string_view file) const;
    // The folder rows that must be open for the folder's contents to show.
    std::vector<std::string> openPathsToReveal(std::string_view folder) const;

    bool operator==(const CodePathTree& other) const { return paths == other.paths; }

private:
    std::size_t lowerBound(std::string_view probe, std::size_t from) const;
    std::optional<std::string> soleFolder(std::string_view folder) const;
    std::string compacted(std::string folder) const;
    void addRows(const std::string& folder, std::int64_t depth, const std::function<bool(const std::string&)>& isOpen,
                 std::vector<CodeTreeRow>& into) const;
};
