// Time to read `git log -p` texts of 4 to 64 MiB into file patches, best of three runs: the time
// per MiB should stay flat as the text grows.
#include <cstdio>
#include <string>

#include "PennoakCore/Runs/UnifiedDiff.h"
#include "bench/BenchTiming.h"

namespace {

// One commit as `git log -p` prints it: a modified file with two hunks, a created file, a rename,
// a binary file and a change without a final newline. `n` varies names and line numbers.
std::string commit(int n) {
    const std::string id = std::to_string(n);
    std::string text = "commit " + std::string(40, 'a') +
                       "\nAuthor: T <t@example.org>\nDate:   Wed Mar 4 18:00:00 2026 +0000\n\n"
                       "    Change " +
                       id + "\n\n";
    text += "diff --git a/src/module" + id + ".cpp b/src/module" + id + ".cpp\nindex 1111111..2222222 100644\n";
    text += "--- a/src/module" + id + ".cpp\n+++ b/src/module" + id + ".cpp\n";
    text += "@@ -" + std::to_string(10 + n % 500) + ",7 +" + std::to_string(10 + n % 500) + ",8 @@ int main() {\n";
    text += "     int a = 1;\n     int b = 2;\n-    return a + b;\n+    int c = a + b;\n+    return c;\n     // end\n"
            "     // more\n     // done\n";
    text += "@@ -200,3 +201,3 @@ void other() {\n     x();\n-    y();\n+    z();\n";
    text += "diff --git a/docs/new" + id + ".md b/docs/new" + id +
            ".md\nnew file mode 100644\nindex 0000000..3333333\n"
            "--- /dev/null\n+++ b/docs/new" +
            id + ".md\n@@ -0,0 +1,4 @@\n+# Title\n+\n+Some text with a tab\there.\n+End\n";
    text += "diff --git a/old name " + id + ".txt b/new name " + id +
            ".txt\nsimilarity index 100%\n"
            "rename from old name " +
            id + ".txt\nrename to new name " + id + ".txt\n";
    text += "diff --git a/img" + id + ".png b/img" + id +
            ".png\nindex 4444444..5555555 100644\n"
            "Binary files a/img" +
            id + ".png and b/img" + id + ".png differ\n";
    text += "diff --git a/tail.txt b/tail.txt\n--- a/tail.txt\n+++ b/tail.txt\n@@ -1,2 +1,2 @@\n a\n-b\n"
            "\\ No newline at end of file\n+c\n\\ No newline at end of file\n";
    return text;
}

std::string logOf(std::size_t bytes) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) text += commit(n);
    return text;
}

}

int main() {
    std::printf("%10s %12s %12s %14s %10s\n", "size", "parse ms", "ms per MiB", "parse MiB/s", "patches");
    for (std::size_t mib : {4, 8, 16, 32, 64}) {
        const auto text = logOf(mib * 1024 * 1024);
        std::size_t patches = 0;
        const double ms = bestMilliseconds(3, [&] { patches = UnifiedDiff::parse(text, "o/web").size(); });
        const double size = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        std::printf("%6zu MiB %12.1f %12.2f %14.1f %10zu\n", mib, ms, ms / size, size / (ms / 1000.0), patches);
    }
}
