// Time to read log texts of 256 KiB to 1 MiB into Markdown blocks beside cmark (the reference
// CommonMark reader) on the same texts: the reader should grow linearly with size. Then over every
// readable Markdown file under /usr/share/doc (each file on its own, and all joined into one text)
// and over 93 MB of generated technical documents. Both readers run in turn in each of five rounds,
// the best round of each counts, and the reader should take no longer than cmark.
//
// Last, three texts that once took time growing with their square, each beside a usual text of its
// size: CR LF text with a comment on every other line (beside its LF form), "<!---->a " repeated on
// one line (beside the same pieces one per line), and "x <c d" repeated, tags that never close,
// cleaned (beside the same tags closed). Their ratios should stay near 1 at every size.
//
// Each text is compared in a process of its own; `--one-process` compares every text in this
// process, one after the other. The two once differed by a factor of two on the joined files, when
// the reader, timed after cmark, paid for merging the blocks cmark had freed (`mergeFreedBlocks`);
// they now agree within the noise.
#include <algorithm>
#include <chrono>
#include <cmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "QuillmarshCore/Markdown/MarkdownBlocks.h"
#include "QuillmarshCore/Markdown/MarkdownInline.h"
#include "bench/BenchTiming.h"

namespace {

// One screen of a typical log description: headings, lists, tasks, code, a table, a quote, HTML.
const char* sample = R"(## Context KEP-12

The login form <b>drops</b> the session when the token is refreshed; see #431 and
[the runbook](https://example.org/runbook). Users in 日本 and Ελλάδα hit it most 👩‍💻.

- [x] reproduce on staging
- [ ] write a failing test
  - nested note with `code` and **bold**
1. first step
2. second step

```swift
func refresh(token: String) async throws -> Session { try await client.refresh(token) }
```

| Field | Type | Notes |
|:------|:----:|------:|
| token | `String` | rotated hourly |
| expiry | Date | UTC |

> [!warning]
> Do not ship before the migration.

<details><summary>Logs</summary>
line one
line two
</details>

<context path='src/auth'>
Plain text inside a labelled section.
</context>

---
)";

std::string textOf(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += sample;
    return text;
}

// Long technical documents: sections with headings, paragraphs with inline marks and links, lists,
// tables and code, each document different (numbers and words vary), to `bytes` in all.
std::string documentsOf(std::size_t bytes) {
    static const char* words[] = {"request", "buffer", "index",  "timeout", "session", "worker", "queue",  "parser",
                                  "channel", "token",  "config", "retry",   "branch",  "commit", "schema", "cache"};
    std::uint64_t seed = 12345;
    auto next = [&seed](std::uint64_t below) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % below;
    };
    auto word = [&] { return std::string(words[next(16)]); };
    auto sentence = [&] {
        std::string out = "The " + word();
        for (std::uint64_t count = 6 + next(10); count > 0; --count) {
            out += ' ';
            switch (next(12)) {
            case 0: out.append("`").append(word()).append("()`"); break;
            case 1: out.append("**").append(word()).append("**"); break;
            case 2: out.append("[").append(word()).append("](https://example.org/").append(word()).append(")"); break;
            case 3: out.append("*").append(word()).append("*"); break;
            default: out.append(word());
            }
        }
        return out + ".";
    };
    std::string text;
    for (int document = 1; text.size() < bytes; ++document) {
        text += "# Design note " + std::to_string(document) + ": the " + word() + " " + word() + "\n\n";
        for (int section = 1; section <= 12; ++section) {
            text += "## " + std::to_string(section) + ". " + word() + " and " + word() + "\n\n";
            for (std::uint64_t paragraph = 1 + next(3); paragraph > 0; --paragraph) {
                for (std::uint64_t line = 2 + next(4); line > 0; --line) text += sentence() + "\n";
                text += "\n";
            }
            switch (section % 4) {
            case 0:
                for (int item = 1; item <= 5; ++item) {
                    text += "- " + sentence() + "\n";
                    if (item == 3) text += "  - " + sentence() + "\n  - [ ] " + word() + "\n";
                }
                break;
            case 1:
                text += "| Name | Type | Default | Notes |\n|:-----|:----:|--------:|-------|\n";
                for (int row = 0; row < 6; ++row)
                    text += "| `" + word() + "` | " + word() + " | " + std::to_string(next(1000)) + " | " + sentence() +
                            " |\n";
                break;
            case 2:
                text += "```cpp\n";
                for (int line = 0; line < 12; ++line)
                    text += "    auto " + word() + " = " + word() + ".find(\"" + word() + "\", " +
                            std::to_string(line) + ");\n";
                text += "```\n";
                break;
            default:
                for (int item = 1; item <= 4; ++item) text += std::to_string(item) + ". " + sentence() + "\n";
                text += "\n> **Note:** " + sentence() + "\n";
            }
            text += "\n### Details\n\n" + sentence() + "\n\n";
        }
    }
    return text;
}

std::vector<std::string> documentationFiles() {
    std::vector<std::string> texts;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry("/usr/share/doc", error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->is_regular_file(error) || entry->path().extension() != ".md") continue;
        std::ifstream in(entry->path(), std::ios::binary);
        if (!in) continue;
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
}

// glibc keeps freed small blocks apart until the next request above its small sizes, which then
// merges every one of them. cmark frees its whole tree of nodes at the end of a parse, so the reader
// timed after it paid for merging them: 110-155 ms of its 195-200 ms on the joined files. What each
// reader freed is merged here, off the clock, so that neither is timed doing the other's work. The
// request is larger than any heap here, so it is mapped apart and unmapped untouched: a block from
// the heap, freed, would join the merged space and hand the heap's top back to the system, and the
// next round would fault it in again.
void mergeFreedBlocks() {
    void* volatile block = std::malloc(std::size_t{1} << 30);
    std::free(block);
}

// Both readers over the same texts, one after the other in each round, so that they share the load.
struct Comparison {
    double ours = 1e300, theirs = 1e300;
};
Comparison compare(const std::vector<std::string>& texts) {
    Comparison best;
    for (int round = 0; round < 5; ++round) {
        best.ours = std::min(best.ours, bestMilliseconds(1, [&] {
                                 for (const auto& text : texts) MarkdownBlocks::parse(text, SIZE_MAX);
                             }));
        mergeFreedBlocks();
        best.theirs = std::min(best.theirs, bestMilliseconds(1, [&] {
                                   for (const auto& text : texts) {
                                       cmark_node* document =
                                           cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
                                       cmark_node_free(document);
                                   }
                               }));
        mergeFreedBlocks();
    }
    return best;
}

// Runs `body` in a child process, so that it starts from a fresh heap; in this one with `shared`.
template <class Body>
void apart(bool shared, Body body) {
    if (shared) return body();
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        body();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
}

void row(const char* name, const std::vector<std::string>& texts) {
    std::size_t bytes = 0;
    for (const auto& text : texts) bytes += text.size();
    auto best = compare(texts);
    std::printf("%-22s %7.1f MB %10.0f ms %10.0f ms %8.2f\n", name, static_cast<double>(bytes) / 1e6, best.ours,
                best.theirs, best.ours / best.theirs);
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t time = 0; time < times; ++time) text += piece;
    return text;
}

// One unfriendly text beside a usual one of its size, the best of three rounds each.
template <class Unfriendly, class Usual>
void unfriendlyRow(const char* name, std::size_t bytes, Unfriendly unfriendly, Usual usual) {
    double theirs = bestMilliseconds(3, usual), ours = bestMilliseconds(3, unfriendly);
    std::printf("%-24s %7.0f KB %10.1f %10.1f %8.2f\n", name, static_cast<double>(bytes) / 1e3, ours, theirs,
                ours / theirs);
}

}

int main(int argc, char** argv) {
    const bool shared = argc > 1 && std::string_view(argv[1]) == "--one-process";
    std::printf("%10s %12s %12s %14s %8s\n", "size", "parse ms", "cmark ms", "parse MiB/s", "ratio");
    for (std::size_t kib : {256, 512, 1024}) {
        apart(shared, [&] {
            auto text = textOf(kib * 1024);
            auto best = compare({text});
            auto blocks = MarkdownBlocks::parse(text, SIZE_MAX).blocks.size();
            std::printf("%7zu KiB %12.1f %12.1f %14.1f %8.2f  (%zu blocks)\n", kib, best.ours, best.theirs,
                        static_cast<double>(text.size()) / (1024.0 * 1024.0) / (best.ours / 1000.0),
                        best.ours / best.theirs, blocks);
        });
    }
    std::printf("\n%-22s %10s %13s %13s %8s\n", "texts", "size", "parse", "cmark", "ratio");
    apart(shared, [] { row("/usr/share/doc, each", documentationFiles()); });
    apart(shared, [] {
        std::string together;
        for (const auto& file : documentationFiles()) together.append(file).append("\n\n");
        row("/usr/share/doc, joined", {together});
    });
    apart(shared, [] { row("technical documents", {documentsOf(93'000'000)}); });

    std::printf("\n%-24s %10s %10s %10s %8s\n", "unfriendly texts", "size", "ms", "usual ms", "ratio");
    for (std::size_t times : {4'096, 8'192, 16'384, 32'768}) {
        apart(shared, [&] {
            auto crlf = repeated("text\r\n<!-- c -->\r\n", times), lf = repeated("text\n<!-- c -->\n", times);
            unfriendlyRow(
                "CR LF comments, parse", crlf.size(), [&] { MarkdownBlocks::parse(crlf, SIZE_MAX); },
                [&] { MarkdownBlocks::parse(lf, SIZE_MAX); });
        });
    }
    for (std::size_t times : {22'223, 44'445, 88'889, 177'778}) {
        apart(shared, [&] {
            auto oneLine = repeated("<!---->a ", times), perLine = repeated("<!---->a \n", times);
            unfriendlyRow(
                "comments on one line", oneLine.size(), [&] { MarkdownBlocks::parse(oneLine, SIZE_MAX); },
                [&] { MarkdownBlocks::parse(perLine, SIZE_MAX); });
        });
    }
    for (std::size_t times : {66'667, 133'334, 266'667, 533'334}) {
        apart(shared, [&] {
            auto unclosed = repeated("x <c d", times), closed = repeated("x <c d>", times * 6 / 7);
            unfriendlyRow(
                "unclosed tags, clean", unclosed.size(), [&] { MarkdownInline::clean(unclosed); },
                [&] { MarkdownInline::clean(closed); });
        });
    }
}
