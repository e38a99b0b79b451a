/*
 * Tests CloudOutput, which watches an agent's terminal output for a line starting View: that
 * carries a claude.ai code link, and takes the session id from it. sessionIn and strip work on
 * whole text, while feed takes chunks, keeps at most tailBytes of pending text in recent, and
 * returns the session only on the feed that completes it. The chunk tests cut the same output into
 * whole, 33-byte and 1-byte pieces and must find the same link, and the last test reads a real
 * pseudo-terminal in seven-byte reads.
 */
#include "QuillmarshCore/Cloud/CloudOutput.h"

#include <gtest/gtest.h>

#include <poll.h>

#include "../TerminalReading.h"
#include "QuillmarshCore/Host/PtyProcess.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
const std::string link = "https://claude.ai/code/session_ab";
const std::string ESC = "\x1B";

// Reduces a found session to its id for comparison with the cases.
std::optional<std::string> idIn(std::string_view text) {
    auto session = CloudOutput::sessionIn(text);
    return session ? std::optional(session->id) : std::nullopt;
}

TEST(CloudOutput, FindsTheLinkOnAViewLine) {
    struct Case {
        std::string name, text;
        std::optional<std::string> id;
    };
    // A link counts when View: opens its line after blanks, the host is claude.ai and the link is
    // ended; a full stop right after it rejects it, while colour codes and a query do not.
    const Case cases[] = {
        {"a plain line", "View: " + link + "\n", "session_ab"},
        {"indented by spaces and a tab", "Started.\r\n \tView: " + link + "\r\n", "session_ab"},
        {"nothing after the link yet", "View: " + link, std::nullopt},
        {"other text before View: on its line", "See View: " + link + "\n", std::nullopt},
        {"coloured before and after", ESC + "[1mView:" + ESC + "[0m " + ESC + "[4m" + link + ESC + "[0m\n",
         "session_ab"},
        {"a colour reset then more letters", "View: " + link + ESC + "[0mcd\n", "session_ab"},
        {"a colour reset then a full stop", "View: " + link + ESC + "[0m.", "session_ab"},
        {"a link ending in a full stop, then a good one",
         "View: " + link + ".\nView: https://claude.ai/code/session_cd\n", "session_cd"},
        {"a title sequence ended by ESC backslash",
         ESC + "]0;claude" + ESC + "\\View: " + link + "\n", "session_ab"},
        {"an address of another host", "View: https://example.com/code/session_ab\n", std::nullopt},
        {"a query", "View: " + link + "?tab=1 \n", "session_ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idIn(c.text), c.id);
    }
}

TEST(CloudOutput, StripsEscapeSequencesByTheirOwnRules) {
    struct Case {
        std::string name, text, stripped;
    };
    // Sequences are dropped through their final byte and an unfinished one to the end; an OSC ends
    // at BEL or at an escape, which it consumes, so the [1m after it stays as text.
    const Case cases[] = {
        {"a control sequence", "a" + ESC + "[38;5;12mb", "ab"},
        {"an unfinished control sequence", "a" + ESC + "[12", "a"},
        {"an OSC ended by BEL", "a" + ESC + "]0;title\x07" + "b", "ab"},
        {"an OSC ended by another escape", "a" + ESC + "]0;t" + ESC + "[1mb", "a[1mb"},
        {"a two-character escape", "a" + ESC + "=b", "ab"},
        {"a lone escape at the end", "ab" + ESC, "ab"},
        {"an 8-bit introducer is a character", "a\u009B1mb", "a\u009B1mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CloudOutput::strip(c.text), c.stripped);
    }
}

// The link split across two feeds is found on the second; after that recent is empty, later View
// lines return nothing and session keeps the first.
TEST(CloudOutput, FeedsChunksUntilTheLinkIsWholeAndKeepsTheTailBounded) {
    CloudOutput output;
    EXPECT_EQ(output.feed(ESC + "[1mView: https://claude.ai/code/ses"), std::nullopt);
    auto found = output.feed("sion_ab" + ESC + "[0m\r\n");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url.text, link);
    EXPECT_TRUE(output.recent.empty());
    EXPECT_EQ(output.feed("View: https://claude.ai/code/session_cd\n"), std::nullopt);
    EXPECT_EQ(output.session, found);

    CloudOutput busy;
    // Sixteen 64 KiB chunks with no line end must never grow recent past tailBytes, and a link
    // after them is still found.
    const std::string noise(64 * 1024, 'x');
    for (int i = 0; i < 16; ++i) {  // 1 MiB
        EXPECT_EQ(busy.feed(noise), std::nullopt);
        EXPECT_LE(busy.recent.size(), CloudOutput::tailBytes);
    }
    EXPECT_TRUE(busy.feed("\nView: " + link + "\n"));
}

// Terminal output as an agent's tool writes it, at least `bytes` long: colours, a title, wide
// characters, CR LF line ends, a progress line redrawn in place, and "View:" lines that must not count.
std::string terminalOutput(std::size_t bytes) {
    const std::string lines[] = {
        ESC + "[32m\u2714" + ESC + "[0m Compiled caf\u00E9 \u2192 done \U0001F389\r\n",
        ESC + "]0;claude: working\x07" + "Reading files\u2026\r\n",
        "View: https://example.com/code/session_zz\r\n",
        "  See View: " + link + "\r\n",
        "View: " + link + ".\r\n",
        ESC + "[2K\r" + ESC + "[1Gprogress 42% ",
    };
    std::string out;
    // Cycles through the lines until at least bytes are written, so the result may pass bytes by
    // up to one line.
    for (std::size_t i = 0; out.size() < bytes; ++i) out += lines[i % std::size(lines)];
    return out + "\r\n";
}

std::string viewLine(const std::string& id) {
    return ESC + "[1mView:" + ESC + "[0m " + ESC + "[4mhttps://claude.ai/code/" + id + ESC + "[0m\r\n";
}

// Feeds output in slices of chunk bytes, failing on a second session or on recent past tailBytes,
// and checks that session agrees with what feed returned.
std::optional<std::string> idFed(const std::string& output, std::size_t chunk) {
    CloudOutput watch;
    std::optional<std::string> found;
    for (std::size_t at = 0; at < output.size(); at += chunk) {
        if (auto session = watch.feed(std::string_view(output).substr(at, chunk))) {
            EXPECT_FALSE(found) << "a second session";
            found = session->id;
        }
        EXPECT_LE(watch.recent.size(), CloudOutput::tailBytes);
    }
    EXPECT_EQ(watch.session ? std::optional(watch.session->id) : std::nullopt, found);
    return found;
}

// However the terminal cuts its output, the same link is found, and every byte is read once.
TEST(CloudOutput, FindsTheSameLinkWhateverTheChunks) {
    struct Case {
        std::string name, output;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"near the start", terminalOutput(1'000) + viewLine("session_start") + terminalOutput(199'000),
         "session_start"},
        {"in the middle", terminalOutput(100'000) + viewLine("session_middle") + terminalOutput(100'000),
         "session_middle"},
        {"at the end", terminalOutput(200'000) + viewLine("session_end"), "session_end"},
        {"only lines that do not count", terminalOutput(200'000), std::nullopt},
        {"a link longer than the kept tail",
         terminalOutput(1'000) + "View: " + link + "?" + std::string(CloudOutput::tailBytes, 'q') + "\r\n" +
             terminalOutput(1'000),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asserting on the whole-text feed first stops a wrong expectation before the chunked
        // runs.
        ASSERT_EQ(idFed(c.output, c.output.size()), c.id);
        EXPECT_EQ(idFed(c.output, 33), c.id);
        EXPECT_EQ(idFed(c.output, 1), c.id);
    }
}

TEST(CloudOutput, FindsTheLinkAStandInPrintsOnARealTerminal) {
    TestSupport::TempDir temp;
    TestSupport::writeFile(temp / "claude", "#!/bin/sh\nprintf 'Starting a cloud session...\\n'\n"
                                            "printf '\\033[1mView:\\033[0m \\033[4m" + link +
                                                "\\033[0m\\n'\nprintf 'Done.\\n'\n");
    fs::permissions(temp / "claude", fs::perms::owner_all);
    // Runs the script on an 80 by 24 pseudo-terminal with only the system PATH.
    ShellCommand command{(temp / "claude").string(), "claude", {}, {{"PATH", "/usr/bin:/bin"}}, "/"};
    auto started = PtyProcess::spawn(command, 80, 24);
    CloudOutput output;
    std::optional<CloudSession> found;
    // At most 1000 reads, each waiting up to 30 seconds; a timeout, end of file or read error ends
    // the loop.
    for (int reads = 0; !found && reads < 1000; ++reads) {
        pollfd ready{started.primary.get(), POLLIN, 0};
        if (::poll(&ready, 1, 30'000) <= 0) break;
        char buffer[7];  // small reads cut the line into pieces
        auto n = ::read(started.primary.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        found = output.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "session_ab");
    TerminalReading::waitForExit(started.pid);
}

}
