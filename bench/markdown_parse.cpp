// Time to read log texts of 256 KiB to 1 MiB into Markdown blocks, best of five runs, beside cmark
// (the reference CommonMark reader) on the same texts: the reader should grow linearly with size.
#include <chrono>
#include <cmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QuillmarshCore/Markdown/MarkdownBlocks.h"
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

}

int main() {
    std::printf("%10s %12s %12s %14s\n", "size", "parse ms", "cmark ms", "parse MiB/s");
    for (std::size_t kib : {256, 512, 1024}) {
        auto text = textOf(kib * 1024);
        std::size_t blocks = 0;
        double ours = bestMilliseconds(5, [&] { blocks = MarkdownBlocks::parse(text, SIZE_MAX).blocks.size(); });
        double theirs = bestMilliseconds(5, [&] {
            cmark_node* document = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
            cmark_node_free(document);
        });
        std::printf("%7zu KiB %12.1f %12.1f %14.1f  (%zu blocks)\n", kib, ours, theirs,
                    static_cast<double>(text.size()) / (1024.0 * 1024.0) / (ours / 1000.0), blocks);
    }
}
