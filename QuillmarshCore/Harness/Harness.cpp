/*
 * Turns one text of the harness file into a Harness: parse rejects texts over maximumBytes, hands
 * the rest to HarnessYAML::parse, and passes the resulting document to a Validator that reads each
 * top-level section in a fixed order. Failures from the YAML reader and from validation both leave
 * as a Harness::Invalid raised through the Validator, so each carries the source given to parse
 * and, where known, a line. Absent or null keys leave their fields empty, while a value of the
 * wrong shape or past its limits stops parsing at the first problem found.
 */
#include "QuillmarshCore/Harness/Harness.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Harness/HarnessYAML.h"

#include <cmath>

namespace {

using HarnessYAML::Node;
using HarnessYAML::Value;

std::string describe(const std::optional<std::string>& source, std::optional<int> line, const std::string& reason) {
    std::string text(Harness::relativePath);
    if (source) text += " on " + *source;
    if (line) text += ", line " + std::to_string(*line);
    return text + ": " + reason;
}

// Wraps a key name in curly quotes for the messages.
std::string quoted(std::string_view label) { return "“" + std::string(label) + "”"; }

// With a limit of 500, 600 bytes of three-byte characters are 200 characters and pass.
bool tooLong(const std::string& text, std::size_t limit) {
    // Every character takes at least one byte, so short texts need no counting.
    return text.size() > limit && Text::characterCount(text) > limit;
}

// Only spaces and tabs count, so an empty command is blank too.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// A path from the repository that stays inside the worktree: relative and without "..".
bool staysInside(const std::string& path) {
    // Splits on "/" and rejects any segment that is exactly "..": "a/../b" fails, "..a/b" passes,
    // and an empty path passes.
    if (path.starts_with("/")) return false;
    std::size_t start = 0;
    // The <= lets the segment after the last slash, or a path with no slash, be checked too.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Validates the document of one file; every failure carries the file's source.
class Validator {
public:
    explicit Validator(const std::optional<std::string>& source) : source_(source) {}

    // Every failure goes through here so the source given to parse lands in each Invalid.
    [[noreturn]] void fail(std::optional<int> line, std::string reason) const {
        throw Harness::Invalid(source_, line, std::move(reason));
    }

    // The text under `key`, absent when the container is no map, lacks the key or holds null.
    std::optional<std::string> text(const Value& container, std::string_view key, std::string_view label) const {
        const Node* node = container[key];
        if (!node || node->value.isNull()) return std::nullopt;
        if (const std::string* text = node->value.asString()) return *text;
        // Numbers, booleans, lists and maps fail here; fail never returns, so no return is needed
        // after it.
        fail(node->line, quoted(label) + " must be text.");
    }

    // Sections are read in this fixed order and the first failure stops everything, so with
    // several problems the message names the earliest section here, not the earliest line.
    Harness validate(const Value& document) const {
        Harness harness;
        if (!document.asMap()) fail(1, "must be a map of keys (“base_branch: develop”), not a list.");
        readVersion(document, harness);
        readProject(document, harness);
        readBranches(document, harness);
        readToolchain(document, harness);
        readSetup(document, harness);
        readGates(document, harness);
        readPorts(document, harness);
        harness.frontendPaths = text(document, "frontend_paths", "frontend_paths");
        harness.frontendExcluded = text(document, "frontend_excluded", "frontend_excluded");
        readReview(document, harness);
        readEvidence(document, harness);
        return harness;
    }

private:
    void readVersion(const Value& document, Harness& harness) const {
        const Node* node = document["version"];
        if (!node || node->value.isNull()) return;
        const double* number = node->value.asNumber();
        // The whole-number check and the 1e9 bound come before the cast, so the cast to long long
        // cannot overflow; 1.0 is read as 1, while 1.5 fails.
        if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 1e9)
            fail(node->line, "“version” must be a whole number.");
        auto version = static_cast<long long>(*number);
        // Only 1 is accepted; 2 fails with a message naming the version found.
        if (version != 1)
            fail(node->line,
                 "version " + std::to_string(version) + " isn't understood by this Quillmarsh, which reads version 1.");
        harness.version = 1;
    }

    void readProject(const Value& document, Harness& harness) const {
        const Node* node = document["project"];
        if (!node || node->value.isNull()) return;
        // A numeric project name is turned into text by HarnessYAML::plain rather than rejected.
        if (const double* number = node->value.asNumber())
            harness.project = HarnessYAML::plain(*number);
        else if (const std::string* text = node->value.asString())
            harness.project = *text;
        else
            fail(node->line, "“project” must be text.");
    }

    void readBranches(const Value& document, Harness& harness) const {
        harness.baseBranch = text(document, "base_branch", "base_branch");
        // document["base_branch"] exists here because text returned a value; the same holds for
        // branch_pattern and output_dir below.
        if (harness.baseBranch && !Harness::isBranchName(*harness.baseBranch))
            fail(document["base_branch"]->line,
                 "“base_branch” must be a branch name: letters, digits, “.”, “_”, “-” and “/”, not starting "
                 "with “-” or “/”.");
        harness.branchPattern = text(document, "branch_pattern", "branch_pattern");
        if (!harness.branchPattern) return;
        int line = document["branch_pattern"]->line;
        if (tooLong(*harness.branchPattern, 500) || Harness::hasControlCharacters(*harness.branchPattern))
            fail(line, "“branch_pattern” is longer than 500 characters or has a control character.");
        // Length and control characters are checked first, so only short single-line patterns
        // reach compilation.
        if (!Regex::Pattern::compile(*harness.branchPattern))
            fail(line, "“branch_pattern” isn't a regular expression this Mac can read.");
    }

    void readToolchain(const Value& document, Harness& harness) const {
        const Node* node = document["toolchain"];
        if (!node || node->value.isNull()) return;
        if (!node->value.asMap()) fail(node->line, "“toolchain” must be a map of keys.");
        // The label names the nested key, so messages read toolchain.path_prepend.
        harness.pathPrepend = text(node->value, "path_prepend", "toolchain.path_prepend");
        if (harness.pathPrepend &&
            (tooLong(*harness.pathPrepend, 1024) || Harness::hasControlCharacters(*harness.pathPrepend)))
            fail(node->value["path_prepend"]->line, "“toolchain.path_prepend” is too long or has a control character.");
    }

    void readSetup(const Value& document, Harness& harness) const {
        const Node* node = document["setup"];
        if (!node || node->value.isNull()) return;
        const HarnessYAML::List* entries = node->value.asList();
        if (!entries) fail(node->line, "“setup” must be a list of commands, one “- command” per line.");
        // The count is checked before any entry, so a 33-entry list fails at the setup line rather
        // than at an entry.
        if (entries->size() > 32) fail(node->line, "“setup” has more than " + std::to_string(32) + " commands.");
        for (const Node& entry : *entries) {
            const std::string* command = entry.value.asString();
            // Each entry must be a non-blank string; an unquoted value the YAML reader turns into
            // a number or map fails here, which is what the message's hint about quoting
            // addresses.
            if (!command || isBlank(*command))
                fail(entry.line, "a “setup” entry isn't a command. Quote it if it starts with “{”, “[” or a digit.");
            if (tooLong(*command, 2000))
                fail(entry.line, "a “setup” command is longer than " + std::to_string(2000) + " characters.");
            if (Harness::hasControlCharacters(*command))
                fail(entry.line,
                     "a “setup” command has a line break or control character. Give each command its own entry.");
            harness.setup.push_back(*command);
        }
    }

    void readGates(const Value& document, Harness& harness) const {
        const Node* node = document["gates"];
        if (!node || node->value.isNull()) return;
        const HarnessYAML::List* entries = node->value.asList();
        if (!entries) fail(node->line, "“gates” must be a list.");
        for (const Node& entry : *entries) {
            if (!entry.value.asMap())
                fail(entry.line, "a “gates” entry must be a map: { name: lint, cmd: 'npm run lint' }.");
            Harness::Gate gate;
            auto name = text(entry.value, "name", "gates.name");
            // name and cmd are required, when is optional text, and rerun stays false when absent
            // or null.
            if (!name) fail(entry.line, "a “gates” entry needs both “name” and “cmd”.");
            auto cmd = text(entry.value, "cmd", "gates.cmd");
            if (!cmd) fail(entry.line, "a “gates” entry needs both “name” and “cmd”.");
            gate.name = std::move(*name);
            gate.cmd = std::move(*cmd);
            gate.when = text(entry.value, "when", "gates.when");
            // rerun accepts only a boolean or null, and a wrong rerun is reported at the gate
            // entry's line.
            if (const Node* rerun = entry.value["rerun"]) {
                if (const bool* flag = rerun->value.asBool())
                    gate.rerun = *flag;
                else if (!rerun->value.isNull())
                    fail(entry.line, "“gates.rerun” must be true or false.");
            }
            harness.gates.push_back(std::move(gate));
        }
    }

    void readPorts(const Value& document, Harness& harness) const {
        const Node* node = document["ports"];
        if (!node || node->value.isNull()) return;
        if (!node->value.asMap()) fail(node->line, "“ports” must be a map: { builder: '…', reviewer: '…' }.");
        // Shared reader for both roles: absent or null gives nothing, and anything other than text
        // of at most 2000 characters without control characters fails at that port's line.
        auto read = [&](std::string_view key) -> std::optional<std::string> {
            const Node* port = node->value[key];
            if (!port || port->value.isNull()) return std::nullopt;
            const std::string* text = port->value.asString();
            if (!text) fail(port->line, "“ports." + std::string(key) + "” must be text.");
            if (tooLong(*text, 2000) || Harness::hasControlCharacters(*text))
                fail(port->line, "“ports." + std::string(key) + "” is longer than " + std::to_string(2000) +
                                     " characters or has a line break.");
            return *text;
        };
        harness.builderPorts = read("builder");
        harness.reviewerPorts = read("reviewer");
    }

    void readReview(const Value& document, Harness& harness) const {
        const Node* node = document["review"];
        if (!node || node->value.isNull()) return;
        if (!node->value.asMap()) fail(node->line, "“review” must be a map of keys.");
        const Node* verdicts = node->value["verdicts"];
        // A review map without verdicts leaves the list empty.
        if (!verdicts || verdicts->value.isNull()) return;
        const HarnessYAML::List* entries = verdicts->value.asList();
        if (!entries) fail(verdicts->line, "“review.verdicts” must be a list.");
        for (const Node& entry : *entries) {
            const std::string* word = entry.value.asString();
            // Each verdict must be text of at most 80 characters with no control character.
            if (!word || tooLong(*word, 80) || Harness::hasControlCharacters(*word))
                fail(entry.line, "a “review.verdicts” entry must be a short word.");
            harness.verdicts.push_back(*word);
        }
    }

    void readEvidence(const Value& document, Harness& harness) const {
        const Node* node = document["evidence"];
        // Unlike the other sections, an evidence value that isn't a map is passed over without
        // failing.
        if (!node || !node->value.asMap()) return;
        harness.outputDir = text(node->value, "output_dir", "evidence.output_dir");
        if (!harness.outputDir) return;
        int line = node->value["output_dir"]->line;
        if (tooLong(*harness.outputDir, 200) || Harness::hasControlCharacters(*harness.outputDir))
            fail(line, "“evidence.output_dir” is longer than 200 characters or has a control character.");
        // The folder is written into by tools the harness starts; a path that leaves the
        // worktree would let a repository aim them anywhere on the machine.
        if (!staysInside(*harness.outputDir))
            fail(line, "“evidence.output_dir” must be a folder inside the repository, without “..” or a leading “/”.");
    }

    // Refers to parse's argument; the validator lives only within that call.
    const std::optional<std::string>& source_;
};

}

// Keeps the parts separately for comparison and composes the sentence once for what().
Harness::Invalid::Invalid(std::optional<std::string> source, std::optional<int> line, std::string reason)
    : std::runtime_error(describe(source, line, reason)), source_(std::move(source)), line_(line),
      reason_(std::move(reason)) {}

Harness Harness::parse(std::string_view text, const std::optional<std::string>& source) {
    Validator validator(source);
    // Size is checked in bytes before parsing; 262144 bytes is the 256 KB in the message, and this
    // failure carries no line.
    if (text.size() > maximumBytes) validator.fail(std::nullopt, "is larger than 256 KB.");
    Value document;
    try {
        // A YAML reader failure is rethrown as Invalid with its line and reason, so syntax errors
        // reach callers the same way content errors do.
        document = HarnessYAML::parse(text);
    } catch (const HarnessYAML::Failure& failure) { validator.fail(failure.line(), failure.reason()); }
    return validator.validate(document);
}

// Checked byte by byte, so any non-ASCII byte is rejected: "feature/x-1" passes, while "a..b",
// "release/" and "-x" fail.
bool Harness::isBranchName(std::string_view text) {
    if (text.empty() || text.size() > 200) return false;
    if (text.front() == '-' || text.front() == '/' || text.back() == '/') return false;
    if (text.find("..") != std::string_view::npos || text.find("//") != std::string_view::npos) return false;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == '/';
        if (!allowed) return false;
    }
    return true;
}

bool Harness::hasControlCharacters(std::string_view text) { return Text::hasControlCharacters(text); }
