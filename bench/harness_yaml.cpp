// Parse time of harness files of 64, 128 and 256 KB: the YAML subset alone and the whole
// validation. The time per byte should stay flat as the file grows (the parser is linear).
#include "QuillmarshCore/Harness/Harness.h"
#include "QuillmarshCore/Harness/HarnessYAML.h"
#include "bench/BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// A valid harness whose bulk sits under a key the reader ignores: block maps and lists, flow
// collections, quoted scalars with escapes, comments and non-ASCII text, as teams write them.
std::string harnessOfSize(std::size_t bytes) {
    std::string text =
        "version: 1\nproject: Billing\nbase_branch: develop\nbranch_pattern: '^(feat|fix)/[a-z]+-[0-9]+'\n"
        "setup:\n  - npm ci\ngates:\n  - { name: lint, cmd: 'npm run lint', rerun: true }\n"
        "review:\n  verdicts: [approve, request-changes]\nnotes:\n";
    for (int i = 0; text.size() + 400 < bytes; ++i) {
        std::string n = std::to_string(i);
        text += "  step" + n +
                ":   # généré\n"
                "    cmd: \"make target-" +
                n +
                " \\\"quoted\\\" caf\\u00e9\"\n"
                "    when: 'it''s frontend'\n"
                "    ports: [" +
                n +
                ", 4500, {env: JOB_PORT, span: 2}]\n"
                "    tags:\n      - alpha\n      - 1.5\n";
    }
    // A final comment line makes the size exact without changing the document.
    text += "#";
    text.resize(bytes - 1, '-');
    return text + "\n";
}

}

int main() {
    std::printf("%-8s %14s %12s %16s %12s\n", "size", "YAML subset", "ns/byte", "Harness::parse", "ns/byte");
    std::size_t sink = 0;
    for (std::size_t kilobytes : {64, 128, 256}) {
        const std::size_t bytes = kilobytes * 1024;
        const std::string text = harnessOfSize(bytes);
        double yaml = bestMilliseconds(15, [&] { sink += HarnessYAML::parse(text).asMap()->size(); });
        double whole = bestMilliseconds(15, [&] { sink += Harness::parse(text).gates.size(); });
        std::printf("%3zu KB   %11.2f ms %12.1f %13.2f ms %12.1f\n", kilobytes, yaml, yaml * 1e6 / bytes, whole,
                    whole * 1e6 / bytes);
    }
    return sink == 0;
}
