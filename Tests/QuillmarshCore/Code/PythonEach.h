#pragma once
// Python's answer for each of a table's texts, so a rule can be checked against the language's own
// JSON writer or URL quoting rather than against a second copy of our expectations.
#include "Support/TestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// `expression` evaluated by python3 with `t` bound to each text in turn (after `import json,
// urllib.parse`); one answer per text, in order, every byte kept.
inline std::vector<std::string> pythonEach(const std::string& expression, const std::vector<std::string>& texts) {
    TempDir dir;
    std::string names;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        writeFile(dir / std::to_string(i), texts[i]);
        names += " " + std::to_string(i);
    }
    // Hexadecimal lines, so line breaks and any other byte pass through the shell unharmed.
    auto python = shell("cd '" + dir.path().string() +
                        "' && python3 -c 'import json, sys, urllib.parse\n"
                        "for n in sys.argv[1:]:\n"
                        "  t = open(n, encoding=\"utf-8\", newline=\"\").read()\n"
                        "  print(str(" + expression + ").encode().hex())'" + names);
    if (python.status != 0) throw std::runtime_error("python3 failed on " + expression);
    std::vector<std::string> answers;
    for (std::size_t start = 0; start < python.output.size();) {
        auto end = python.output.find('\n', start);
        std::string bytes;
        for (std::size_t at = start; at + 1 < end; at += 2) bytes += char(std::stoi(python.output.substr(at, 2), nullptr, 16));
        answers.push_back(std::move(bytes));
        start = end + 1;
    }
    if (answers.size() != texts.size()) throw std::runtime_error("python3 answered too few lines");
    return answers;
}

}
