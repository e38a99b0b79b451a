// The folder tree's cost over a worktree's file list: building `CodePathTree` from 200,000
// generated paths (sort and duplicates), the root's entries, and the rows with every folder open
// or only the top level.
#include "BenchTiming.h"
#include "CodePaths.h"
#include "QuillmarshCore/Code/CodePathTree.h"

#include <cstdio>
#include <string>
#include <vector>

int main() {
    auto paths = generatedPaths(200'000);
    CodePathTree tree;
    double built = bestMilliseconds(3, [&] { tree = CodePathTree(paths); });
    std::size_t entries = 0, rows = 0, closedRows = 0;
    double root = bestMilliseconds(5, [&] { entries = tree.children("").size(); });
    double open = bestMilliseconds(3, [&] { rows = tree.rows([](const std::string&) { return true; }).size(); });
    double closed = bestMilliseconds(5, [&] { closedRows = tree.rows([](const std::string&) { return false; }).size(); });
    std::printf("%zu paths: build %.1f ms; root entries %.2f ms (%zu); rows all open %.1f ms (%zu); top level %.2f ms (%zu)\n",
                tree.paths.size(), built, root, entries, open, rows, closed, closedRows);
}
