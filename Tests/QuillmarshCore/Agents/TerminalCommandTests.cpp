/*
 * Tests quote, which leaves a word bare only when it is made of characters the table shows as safe
 * and otherwise wraps the whole word in single quotes. It also tests assignment, which quotes only
 * the value. One table drives both the exact-text test and a round trip through dash, bash and
 * zsh. In the round trip each shell prints every argument followed by a NUL, so the output can be
 * compared byte for byte with the original words.
 */
#include "QuillmarshCore/Agents/TerminalCommand.h"

#include <gtest/gtest.h>

#include "Platform/Process.h"

namespace {

struct QuoteCase {
    std::string word, quoted;
};

// An empty word becomes '' so it survives as an argument. A lone quote becomes an empty quoted
// part, an escaped quote and another empty quoted part. A leading "~" or "$" is quoted so the
// shell doesn't expand it.
const QuoteCase quoteCases[] = {
    {"claude", "claude"},
    {"/tmp/.claude-work", "/tmp/.claude-work"},
    {"--model=opus", "--model=opus"},
    {"a+b:c@d%e,f", "a+b:c@d%e,f"},
    {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                                // precomposed letters
    {"e\xCC\x81", "e\xCC\x81"},                                                // a letter and a combining accent
    {"\xE6\x97\xA5\xE6\x9C\xAC\xD9\xA3", "\xE6\x97\xA5\xE6\x9C\xAC\xD9\xA3"},  // CJK letters, an Arabic-Indic digit
    {"", "''"},
    {"two words", "'two words'"},
    {"it's", "'it'\\''s'"},
    {"'", "''\\'''"},
    {"~/x", "'~/x'"},
    {"$HOME", "'$HOME'"},
    {"=cmd", "'=cmd'"},  // zsh would put the path of "cmd" in its place
    {"line\nbreak", "'line\nbreak'"},
    {"tab\there", "'tab\there'"},
    {"star*", "'star*'"},
    {"back\\slash", "'back\\slash'"},
    {"say \"hi\"", "'say \"hi\"'"},
    {"bang!", "'bang!'"},
    {"\xF0\x9F\x99\x82", "'\xF0\x9F\x99\x82'"},  // an emoji is no letter
    {"bad\xFF"
     "byte",
     "'bad\xFF"
     "byte'"},  // ill-formed UTF-8 goes into quotes untouched
};

TEST(TerminalCommandQuote, LeavesSafeWordsBareAndQuotesTheRestWhole) {
    for (const auto& c : quoteCases) EXPECT_EQ(TerminalCommand::quote(c.word), c.quoted) << c.word;
}

TEST(TerminalCommandQuote, RoundTripsThroughRealShells) {
    // printf repeats its format for each argument, so every word, the empty one too, comes out
    // followed by a NUL.
    std::string script = "printf '%s\\0'";
    std::string expected;
    for (const auto& c : quoteCases) {
        script += " " + TerminalCommand::quote(c.word);
        expected += c.word + '\0';
    }
    for (const char* shell : {"/usr/bin/dash", "/bin/bash", "/usr/bin/zsh"}) {
        Process::Options options;
        options.executable = shell;
        options.arguments = {"-c", script};
        // Only a nonexistent HOME, a short PATH and a UTF-8 locale are passed, so startup files
        // under the caller's home and the caller's settings can't change how the words are read.
        options.environment =
            Process::Environment{{"HOME", "/nonexistent-home"}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        auto result = Process::run(options);
        EXPECT_EQ(result.status, 0) << shell << ": " << result.error;
        EXPECT_EQ(result.output, expected) << shell;
    }
}

TEST(TerminalCommandQuote, AssignmentQuotesOnlyTheValue) {
    EXPECT_EQ(TerminalCommand::assignment("CLAUDE_CONFIG_DIR", "/Users/me/.claude-work"),
              "CLAUDE_CONFIG_DIR=/Users/me/.claude-work");
    // The name stays bare while the value follows quote's rules, down to '' for an empty value.
    EXPECT_EQ(TerminalCommand::assignment("NOTE", "two words"), "NOTE='two words'");
    EXPECT_EQ(TerminalCommand::assignment("NOTE", ""), "NOTE=''");
}

}
