/*
 * Checks Harness::parse, which turns the text of .pennoak/harness/harness.yaml into a Harness
 * value or throws Harness::Invalid naming the origin, the line and the first rule broken. Also
 * covered are the byte limit checked before parsing, the branch-name and control-character tests,
 * and the constants other features share. Accepted cases compare whole Harness values, and refused
 * ones compare whole Invalid values, so line and reason must both match.
 */
#include "QuillmarshCore/Harness/Harness.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds inputs for the limit cases; repeating the two-byte é tells character limits apart from
// byte limits.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// A block-style setup list with one numbered echo command per line, counting from 0.
std::string setupOf(int entries) {
    std::string text = "setup:\n";
    for (int i = 0; i < entries; ++i) text += "  - echo " + std::to_string(i) + "\n";
    return text;
}

Harness withProject(std::string project) {
    Harness harness;
    harness.project = std::move(project);
    return harness;
}

TEST(HarnessParse, ReadsAWholeFile) {
    // The fixture sets every key. Gates read as name, cmd, when and rerun, and evidence.output_dir
    // lands in outputDir.
    auto text = TestSupport::readFile(std::filesystem::path(QM_FIXTURES) / "harness-yaml" / "full.yaml");
    Harness expected{
        .version = 1,
        .project = "Billing service",
        .baseBranch = "develop",
        .branchPattern = "^(feat|fix|chore)/[a-z]+-[0-9]+",
        .pathPrepend = "$HOME/.local/bin",
        .setup = {"npm ci", "cp .env.example .env", "make -C tools bootstrap"},
        .gates = {{"lint", "npm run lint", std::nullopt, false},
                  {"unit", "npm test", std::nullopt, true},
                  {"e2e", "npx playwright test --reporter=line", "frontend", false}},
        .builderPorts = "one port from JOB_PORT",
        .reviewerPorts = "JOB_PORT + 1",
        .frontendPaths = "web/**",
        .frontendExcluded = "web/legacy/**",
        .verdicts = {"approve", "request-changes", "comment"},
        .outputDir = "build/evidence",
    };
    EXPECT_EQ(Harness::parse(text), expected);
}

TEST(HarnessParse, AcceptsTheEdgesOfEachRule) {
    struct Case {
        std::string yaml;
        Harness expected;
    };
    // Each value below sits exactly at a limit: 32 setup commands, a 2000-character command that
    // counts its two leading spaces, a 200-character base branch, and 500 and 80 é's for the
    // pattern and a verdict, which take twice as many bytes.
    Harness versionOne;
    versionOne.version = 1;
    Harness gate;
    gate.gates = {{"lint", "npm run lint", std::nullopt, false}};
    Harness emptyVerdict;
    emptyVerdict.verdicts = {"", repeated("é", 80)};
    Harness thirtyTwo;
    for (int i = 0; i < 32; ++i) thirtyTwo.setup.push_back("echo " + std::to_string(i));
    Harness longCommand;
    longCommand.setup = {"  " + repeated("x", 1998)};
    Harness longBranch;
    longBranch.baseBranch = repeated("ab", 100);
    Harness longPattern;
    longPattern.branchPattern = repeated("é", 500);
    Harness ports;
    ports.builderPorts = repeated("p", 2000);
    Harness inside;
    inside.outputDir = "..evidence/x..y/.";
    // Null, ~ and a missing key all mean unset, version 1.0 and 01 read as 1, and numbers given
    // for project become text. Unknown keys are ignored, both at the top and inside known maps. A
    // null rerun reads as false, and a repeated key takes its later value. A scalar evidence sets
    // nothing. In output_dir, .. is refused only as a whole path part, so ..evidence/x..y/.
    // passes.
    const Case cases[] = {
        {"", {}},
        {"# nothing set\n", {}},
        {"version: 1\n", versionOne},
        {"version: 1.0\n", versionOne},
        {"version: 01\n", versionOne},
        {"version: null\n", {}},
        {"project: 42\n", withProject("42")},
        {"project: 1.5\n", withProject("1.5")},
        {"project: ~\n", {}},
        {"base_branch: " + repeated("ab", 100) + "\n", longBranch},
        {"branch_pattern: " + repeated("é", 500) + "\n", longPattern},
        {setupOf(32), thirtyTwo},
        {"setup:\n  - '  " + repeated("x", 1998) + "'\n", longCommand},
        {"setup: null\ngates: ~\nreview: ~\ntoolchain: ~\nports: ~\n", {}},
        {"gates:\n  - { name: lint, cmd: 'npm run lint' }\n", gate},
        {"gates:\n  -\n    name: lint\n    cmd: npm run lint\n    rerun: null\n", gate},
        {"gates:\n- {name: lint, cmd: npm run lint, rerun: true, rerun: false, when: ~}\n", gate},
        {"ports:\n  builder: " + repeated("p", 2000) + "\n  reviewer: ~\n  other: 4000\n", ports},
        {"review:\n  verdicts: ['', " + repeated("é", 80) + "]\n", emptyVerdict},
        {"review:\n  other: 1\n", {}},
        {"evidence: build/evidence\n", {}},
        {"evidence:\n  output_dir: ..evidence/x..y/.\n", inside},
        {"unknown: [1, 2]\ntoolchain:\n  other: x\n", {}},
    };
    // A case that throws is recorded as a failure with its reason, and the loop carries on to the
    // next case.
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Harness::parse(c.yaml), c.expected) << c.yaml;
        } catch (const Harness::Invalid& invalid) { ADD_FAILURE() << c.yaml << " failed: " << invalid.what(); }
    }
}

TEST(HarnessParse, RefusesWithTheFirstBrokenRule) {
    struct Case {
        std::string yaml;
        std::optional<int> line;
        std::string reason;
    };
    const std::string branchName =
        "“base_branch” must be a branch name: letters, digits, “.”, “_”, “-” and “/”, not starting with “-” or “/”.";
    const std::string wholeNumber = "“version” must be a whole number.";
    const std::string setupEntry = "a “setup” entry isn't a command. Quote it if it starts with “{”, “[” or a digit.";
    const std::string gateEntry = "a “gates” entry must be a map: { name: lint, cmd: 'npm run lint' }.";
    const std::string gateFields = "a “gates” entry needs both “name” and “cmd”.";
    const std::string evidenceInside =
        "“evidence.output_dir” must be a folder inside the repository, without “..” or a leading “/”.";
    const Case cases[] = {
        {"- a\n- b\n", 1, "must be a map of keys (“base_branch: develop”), not a list."},
        {"a: 1\n  b: 2\n", 2, "this line's indentation doesn't line up with anything above it."},
        {"\nversion: 2\n", 2, "version 2 isn't understood by this Quillmarsh, which reads version 1."},
        {"version: -3\n", 1, "version -3 isn't understood by this Quillmarsh, which reads version 1."},
        {"version: 1.5\n", 1, wholeNumber},
        {"version: true\n", 1, wholeNumber},
        {"version: '1'\n", 1, wholeNumber},
        {"version: 1000000000\n", 1, wholeNumber},
        {"version: [1]\n", 1, wholeNumber},
        {"project: true\n", 1, "“project” must be text."},
        {"project:\n  a: 1\n", 1, "“project” must be text."},
        {"base_branch: 123\n", 1, "“base_branch” must be text."},
        {"base_branch: -x\n", 1, branchName},
        {"base_branch: /x\n", 1, branchName},
        {"base_branch: x/\n", 1, branchName},
        {"base_branch: a..b\n", 1, branchName},
        {"base_branch: a//b\n", 1, branchName},
        {"base_branch: a b\n", 1, branchName},
        {"base_branch: ''\n", 1, branchName},
        {"base_branch: " + repeated("a", 201) + "\n", 1, branchName},
        {"branch_pattern: " + repeated("é", 501) + "\n", 1,
         "“branch_pattern” is longer than 500 characters or has a control character."},
        {"branch_pattern: \"a\\tb\"\n", 1,
         "“branch_pattern” is longer than 500 characters or has a control character."},
        {"branch_pattern: '^(feat'\n", 1, "“branch_pattern” isn't a regular expression this Mac can read."},
        {"toolchain: bin\n", 1, "“toolchain” must be a map of keys."},
        {"toolchain:\n  path_prepend: 7\n", 2, "“toolchain.path_prepend” must be text."},
        {"toolchain:\n  path_prepend: " + repeated("d", 1025) + "\n", 2,
         "“toolchain.path_prepend” is too long or has a control character."},
        {"setup: npm ci\n", 1, "“setup” must be a list of commands, one “- command” per line."},
        {"\n" + setupOf(33), 2, "“setup” has more than 32 commands."},
        {"setup:\n  - npm ci\n  - 7\n", 3, setupEntry},
        {"setup:\n  - ' \t '\n", 2, setupEntry},
        {"setup:\n  - [a]\n", 2, setupEntry},
        {"setup:\n  - " + repeated("x", 2001) + "\n", 2, "a “setup” command is longer than 2000 characters."},
        {"setup:\n  - \"a\\nb\"\n", 2,
         "a “setup” command has a line break or control character. Give each command its own entry."},
        {"setup:\n  - \"a\\u2028b\"\n", 2,
         "a “setup” command has a line break or control character. Give each command its own entry."},
        {"gates: lint\n", 1, "“gates” must be a list."},
        {"gates:\n  - name: lint\n", 2, gateEntry},
        {"gates:\n  - {cmd: x}\n", 2, gateFields},
        {"gates:\n  - {name: lint}\n", 2, gateFields},
        {"gates:\n  -\n    name: lint\n    cmd: ~\n", 2, gateFields},
        {"gates:\n  -\n    name: 5\n    cmd: x\n", 3, "“gates.name” must be text."},
        {"gates:\n  - {name: a, cmd: [x]}\n", 2, "“gates.cmd” must be text."},
        {"gates:\n  -\n    name: a\n    cmd: b\n    when: true\n", 5, "“gates.when” must be text."},
        {"gates:\n  -\n    name: a\n    cmd: b\n    rerun: yes\n", 2, "“gates.rerun” must be true or false."},
        {"ports: 4000\n", 1, "“ports” must be a map: { builder: '…', reviewer: '…' }."},
        {"ports:\n  builder: 4000\n", 2, "“ports.builder” must be text."},
        {"ports:\n  builder: a\n  reviewer: " + repeated("p", 2001) + "\n", 3,
         "“ports.reviewer” is longer than 2000 characters or has a line break."},
        {"frontend_paths: [web]\n", 1, "“frontend_paths” must be text."},
        {"frontend_excluded: 3\n", 1, "“frontend_excluded” must be text."},
        {"review: approve\n", 1, "“review” must be a map of keys."},
        {"review:\n  verdicts: approve\n", 2, "“review.verdicts” must be a list."},
        {"review:\n  verdicts:\n    - ok\n    - " + repeated("v", 81) + "\n", 4,
         "a “review.verdicts” entry must be a short word."},
        {"review:\n  verdicts: [ok, 1]\n", 2, "a “review.verdicts” entry must be a short word."},
        {"evidence:\n  output_dir: 9\n", 2, "“evidence.output_dir” must be text."},
        {"evidence:\n  output_dir: " + repeated("e", 201) + "\n", 2,
         "“evidence.output_dir” is longer than 200 characters or has a control character."},
        {"evidence:\n  output_dir: /tmp/evidence\n", 2, evidenceInside},
        {"evidence:\n  output_dir: ../evidence\n", 2, evidenceInside},
        {"evidence:\n  output_dir: out/../../x\n", 2, evidenceInside},
        {"evidence:\n  output_dir: out/..\n", 2, evidenceInside},
        // the first broken rule decides, in the order of the keys' rules, not of the file
        {"setup: x\nversion: 2\n", 2, "version 2 isn't understood by this Quillmarsh, which reads version 1."},
    };
    // Every case must throw, and the origin passed to parse, origin/main, comes back in the
    // Invalid.
    for (const auto& c : cases) {
        try {
            Harness::parse(c.yaml, "origin/main");
            ADD_FAILURE() << c.yaml << " was accepted";
        } catch (const Harness::Invalid& invalid) {
            EXPECT_EQ(invalid, Harness::Invalid("origin/main", c.line, c.reason)) << c.yaml << " → " << invalid.what();
        }
    }
}

TEST(HarnessParse, TheSizeLimitCountsBytesBeforeParsing) {
    // Padded with a comment so the limit is the only thing that can go wrong.
    std::string atLimit = "project: x\n#";
    // The 12 bytes of 'project: x\n#' plus 131066 two-byte é's fill exactly 262144 bytes; resize
    // would pad with # only if halving left a byte short.
    atLimit += repeated("é", static_cast<int>((Harness::maximumBytes - atLimit.size()) / 2));
    atLimit.resize(Harness::maximumBytes, '#');
    ASSERT_EQ(atLimit.size(), 262'144u);
    EXPECT_EQ(Harness::parse(atLimit), withProject("x"));

    // One byte more, and a document that could not be parsed anyway: only the size is reported.
    std::string over = "---\n" + std::string(262'141, '#');
    // The 4-byte '---\n' plus 262141 '#' is one byte over the limit. The error comes from the size
    // alone, so it has no origin and no line.
    ASSERT_EQ(over.size(), 262'145u);
    try {
        Harness::parse(over);
        ADD_FAILURE() << "accepted";
    } catch (const Harness::Invalid& invalid) {
        EXPECT_STREQ(invalid.what(), ".pennoak/harness/harness.yaml: is larger than 256 KB.");
        EXPECT_EQ(invalid.line(), std::nullopt);
    }
}

// The message is the file path, then ' on ' and the origin when one is given, then ', line ' and
// the number when one is given, then ': ' and the reason.
TEST(HarnessParse, DescribesWhereTheFileCameFrom) {
    EXPECT_STREQ(Harness::Invalid("main", 3, "“gates” must be a list.").what(),
                 ".pennoak/harness/harness.yaml on main, line 3: “gates” must be a list.");
    EXPECT_STREQ(Harness::Invalid(std::nullopt, std::nullopt, "is larger than 256 KB.").what(),
                 ".pennoak/harness/harness.yaml: is larger than 256 KB.");
    EXPECT_STREQ(Harness::Invalid("HEAD", std::nullopt, "couldn't be read.").what(),
                 ".pennoak/harness/harness.yaml on HEAD: couldn't be read.");
}

// The accepted names are ASCII only and at most 200 characters long. Each refused name breaks one
// rule of the base_branch message, and é fails as non-ASCII.
TEST(HarnessNames, BranchNamesAndControlCharacters) {
    struct Name {
        std::string text;
        bool accepted;
    };
    const Name names[] = {
        {"develop", true},
        {"release/2.4_rc-1", true},
        {"a.b", true},
        {"", false},
        {"-x", false},
        {"/x", false},
        {"x/", false},
        {"a..b", false},
        {"a//b", false},
        {"a b", false},
        {"é", false},
        {repeated("x", 200), true},
        {repeated("x", 201), false},
    };
    for (const auto& c : names) EXPECT_EQ(Harness::isBranchName(c.text), c.accepted) << c.text;
    struct Control {
        std::string text;
        bool found;
    };
    // Tab, newline, CR and NUL count as control characters, and so do U+0085, U+2028 and U+2029.
    // The zero-width space U+200B and the emoji sequence do not. The NUL case passes its length,
    // 3, so the string keeps the byte after the NUL.
    const Control controls[] = {
        {"", false},      {"plain é 👩‍💻", false},
        {"a\tb", true},   {"a\nb", true},
        {"\r", true},     {std::string("a\0b", 3), true},
        {"\u0085", true}, {"\u2028", true},
        {"\u2029", true}, {"\u200b", false},
    };
    for (const auto& c : controls) EXPECT_EQ(Harness::hasControlCharacters(c.text), c.found) << c.text;
}

}

namespace {

// Pins the values shared with other features: the job port range, the path of harness.yaml under
// the harness directory, and the name of the PATH-prepend environment variable.
TEST(HarnessConstants, NamesSharedWithOtherFeatures) {
    EXPECT_EQ(Harness::jobPorts, WorktreeConfig::PortRange(4500, 4999, "JOB_PORT", 2));
    EXPECT_EQ(Harness::relativePath, std::string(Harness::directory) + "/harness.yaml");
    EXPECT_EQ(Harness::pathVariable, "QUILLMARSH_PATH_PREPEND");
}

}
