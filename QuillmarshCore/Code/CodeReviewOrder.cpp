/*
 * Puts a branch's changes in review order. Each path is sorted into one of four groups by fixed
 * name tables checked in a fixed order, then ordered within its group. The generated tests run
 * first, so a lockfile under "tests/" is generated. Test folders and names come before docs, so a
 * README under "tests/" is a test. Also holds the raw-value, title and default-fold helpers for
 * the group enum.
 */
#include "QuillmarshCore/Code/CodeReviewOrder.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Code/CodeChanges.h"

#include <algorithm>
#include <set>

namespace CodeReviewGroups {

int rawValue(CodeReviewGroup group) { return static_cast<int>(group); }

std::optional<CodeReviewGroup> fromRawValue(int raw) {
    // The bounds are the four enumerators' values, 0 to 3.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<CodeReviewGroup>(raw);
}

std::string_view title(CodeReviewGroup group) {
    switch (group) {
    case CodeReviewGroup::source: return "Source";
    case CodeReviewGroup::tests: return "Tests";
    case CodeReviewGroup::docs: return "Docs";
    case CodeReviewGroup::generated: return "Generated";
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return "Source";
}

bool foldedByDefault(CodeReviewGroup group) { return group == CodeReviewGroup::generated; }

}

namespace CodeReviewOrder {
namespace {

using Names = std::set<std::string, std::less<>>;

const Names& lockfiles() {
    // Matched against the name as written, so case matters here. The other tables are matched
    // against lower-cased text.
    static const Names names = {"package-lock.json", "npm-shrinkwrap.json", "yarn.lock", "pnpm-lock.yaml",
                                "bun.lockb", "bun.lock", "Package.resolved", "Podfile.lock",
                                "Cartfile.resolved", "Cargo.lock", "Gemfile.lock", "poetry.lock",
                                "Pipfile.lock", "uv.lock", "composer.lock", "go.sum", "mix.lock",
                                "pubspec.lock", "flake.lock"};
    return names;
}
const Names& generatedFolders() {
    static const Names names = {"dist", "build", "generated", "__generated__", "__snapshots__",
                                "node_modules", "vendor", ".next"};
    return names;
}
const Names& testFolders() {
    static const Names names = {"test", "tests", "__tests__", "spec", "specs", "e2e", "testing"};
    return names;
}
const Names& docFolders() {
    static const Names names = {"docs", "doc", "documentation"};
    return names;
}
const Names& docExtensions() {
    static const Names names = {"md", "mdx", "markdown", "rst", "adoc"};
    return names;
}
const Names& docNames() {
    static const Names names = {"readme", "changelog", "changes", "license", "licence",
                                "contributing", "authors", "notice", "copying"};
    return names;
}

constexpr std::string_view generatedEndings[] = {
    ".min.js", ".min.css", ".js.map", ".css.map", ".snap", ".pb.go", "_pb2.py",
    ".pb.swift", ".g.dart", ".freezed.dart", ".generated.ts", ".generated.swift", ".designer.cs"};
constexpr std::string_view testEndings[] = {"_test", "-test", ".test", "_tests", ".spec", "_spec", "-spec"};

// The text after the last dot, where a dot in first position starts no extension.
std::optional<std::size_t> extensionDot(std::string_view name) {
    auto dot = name.rfind('.');
    // ".gitignore" has no extension, so its stem is the whole name.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return dot;
}
std::string_view stem(std::string_view name) {
    auto dot = extensionDot(name);
    return dot ? name.substr(0, *dot) : name;
}
std::string_view extension(std::string_view name) {
    auto dot = extensionDot(name);
    return dot ? name.substr(*dot + 1) : std::string_view{};
}

bool anyIn(const std::vector<std::string>& folders, const Names& names) {
    return std::ranges::any_of(folders, [&](const std::string& folder) { return names.contains(folder); });
}

}

CodeReviewGroup group(std::string_view path) {
    auto components = Text::nonEmptyPieces(path, "/");
    if (components.empty()) return CodeReviewGroup::source;
    const std::string& name = components.back();
    std::string lower = Text::lowercased(name);
    std::vector<std::string> folders;
    // Every component but the last, lower-cased.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) folders.push_back(Text::lowercased(components[i]));

    // The ".lock" ending catches lockfiles the table does not list, in any case.
    if (lockfiles().contains(name) || lower.ends_with(".lock")) return CodeReviewGroup::generated;
    if (anyIn(folders, generatedFolders())) return CodeReviewGroup::generated;
    if (std::ranges::any_of(generatedEndings, [&](std::string_view end) { return lower.ends_with(end); }))
        return CodeReviewGroup::generated;
    // Only when "drizzle" and "meta" are the last two folders: "db/drizzle/meta/x.json" is
    // generated, "drizzle/meta/sub/x.json" is not.
    if (folders.size() >= 2 && folders[folders.size() - 2] == "drizzle" && folders.back() == "meta")
        return CodeReviewGroup::generated;
    if (anyIn(folders, testFolders())) return CodeReviewGroup::tests;
    if (isTestName(name)) return CodeReviewGroup::tests;
    // "README.md" has stem "readme", and "LICENSE" has no extension, so its stem is the whole
    // name; both are docs.
    if (docNames().contains(stem(lower)) || docNames().contains(lower)) return CodeReviewGroup::docs;
    if (anyIn(folders, docFolders())) return CodeReviewGroup::docs;
    if (docExtensions().contains(extension(lower))) return CodeReviewGroup::docs;
    return CodeReviewGroup::source;
}

bool isTestName(std::string_view name) {
    std::string_view own = stem(name);
    // This check is case-sensitive: "FooTests.kt" passes, but "Contest.swift" does not. The length
    // counts characters, not bytes.
    if (Text::characterCount(own) >= 5 && (own.ends_with("Tests") || own.ends_with("Test"))) return true;
    std::string lower = Text::lowercased(own);
    // "parser_test.go" has stem "parser_test" and "button.spec.ts" has stem "button.spec"; both
    // match an ending.
    if (std::ranges::any_of(testEndings, [&](std::string_view end) { return lower.ends_with(end); })) return true;
    return lower.starts_with("test_");
}

std::vector<CodeChange> sorted(std::vector<CodeChange> changes) {
    struct Keyed {
        CodeReviewGroup group;
        std::int64_t churn;
        const CodeChange* change;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(changes.size());
    // Group and churn are worked out once per change, not once per comparison. The pointers point
    // into `changes`, which stays unchanged until the copies below.
    for (const auto& change : changes) keyed.push_back({group(change.path), change.churn(), &change});
    // UTF-8 byte order is code-point order, so plain string comparison sorts paths as asked.
    std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        // Text changes, where binary is false, come before binary ones.
        if (a.change->binary != b.change->binary) return !a.change->binary;
        // More changed lines come first.
        if (a.churn != b.churn) return a.churn > b.churn;
        return a.change->path < b.change->path;
    });
    std::vector<CodeChange> result;
    result.reserve(changes.size());
    // Each change is copied out of `changes`, which this function received by value.
    for (const auto& entry : keyed) result.push_back(*entry.change);
    return result;
}

}
