#pragma once
// The order in which a person reviews what changed on a branch: hand-written source first, then
// tests, then documentation, and last what tools produce. Groups come from a path's name and
// folders alone; nothing is read from the disk. Pure and thread-safe.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CodeChange;

enum class CodeReviewGroup { source = 0, tests = 1, docs = 2, generated = 3 };

namespace CodeReviewGroups {
inline constexpr std::array<CodeReviewGroup, 4> allCases = {CodeReviewGroup::source, CodeReviewGroup::tests,
                                                            CodeReviewGroup::docs, CodeReviewGroup::generated};
int rawValue(CodeReviewGroup group);
// Nothing for a number outside 0 to 3.
std::optional<CodeReviewGroup> fromRawValue(int raw);
std::string_view title(CodeReviewGroup group);  // "Source", "Tests", "Docs", "Generated"
bool foldedByDefault(CodeReviewGroup group);    // only generated files start folded
}

namespace CodeReviewOrder {

// The review group of a repository-relative path.
CodeReviewGroup group(std::string_view path);

// Whether a file name (one component) reads as a test's: FooTests.kt, parser_test.go, test_x.py.
bool isTestName(std::string_view name);

// A copy of `changes` in review order: group, text before binary, more changed lines first, then
// path in code-point order. Stable: equal changes keep their order.
std::vector<CodeChange> sorted(std::vector<CodeChange> changes);

}
