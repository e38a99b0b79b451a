/*
 * Checks the per-repository worktree config in .pennoak/quillmarsh.json. parse turns JSON text
 * into setup commands, copy paths and an optional port range, or throws Invalid with one exact
 * sentence, and what() prefixes that sentence with the file path. copyPathProblem judges a single
 * copy entry, and parse reuses its sentence. load judges the file's type and size from its
 * attributes before reading it, so the tests place folders, FIFOs, device links, sparse and
 * unreadable files and expect the matching refusal.
 */
#include "QuillmarshCore/Harness/WorktreeConfig.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Range = WorktreeConfig::PortRange;

// Returns the rejection sentence, or (accepted) when parse succeeds. Along the way it checks that
// what() is the file path, a colon, a space and the reason.
std::string reasonOf(std::string_view bytes) {
    try {
        WorktreeConfig::parse(bytes);
        return "(accepted)";
    } catch (const WorktreeConfig::Invalid& invalid) {
        EXPECT_EQ(invalid.what(), ".pennoak/quillmarsh.json: " + invalid.reason);
        return invalid.reason;
    }
}

// list("x", 3) gives [x,x,x], used to reach the entry limits exactly.
std::string list(const std::string& element, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + element;
    return out + "]";
}

TEST(WorktreeConfigParse, ReadsEveryKeyAndIgnoresUnknownOnes) {
    EXPECT_EQ(WorktreeConfig::parse("{}"), (WorktreeConfig{}));
    // Unknown keys such as comment and port.note are ignored, and version 1.0 counts as 1. Setup
    // and copy strings are kept as written, spaces and combining marks included. Copy names that
    // only contain dots, such as .github or a..b, pass.
    auto config = WorktreeConfig::parse(R"({"version": 1.0, "comment": "x", "setup": [" npm ci ", "make\u0301"],
        "copy": [".env", ".github/x", ".gitignore", "a..b/c"], "port": {"from": 3000, "to": 3000, "note": 1}})");
    EXPECT_EQ(config, (WorktreeConfig{{" npm ci ", "make\u0301"},
                                      {".env", ".github/x", ".gitignore", "a..b/c"},
                                      Range(3000, 3000, "PORT", 1)}));
    EXPECT_EQ(WorktreeConfig::parse(R"({"port": {"from": 1024, "to": 65535.0, "env": "path"}})").port,
              Range(1024, 65535, "path", 1));
    // A lowercase or mixed-case name such as path or Quillmarsh_X is accepted as the variable.
    EXPECT_EQ(WorktreeConfig::parse(R"({"port": {"from": 4000, "to": 4009, "env": "Quillmarsh_X"}})").port,
              Range(4000, 4009, "Quillmarsh_X", 1));
    // The limits sit exactly at 32 setup entries, 64 copy entries and a 2000-character command;
    // each is read in full.
    EXPECT_EQ(WorktreeConfig::parse("{\"setup\":" + list("\"x\"", 32) + "}").setup.size(), 32u);
    EXPECT_EQ(WorktreeConfig::parse("{\"copy\":" + list("\"x\"", 64) + "}").copy.size(), 64u);
    EXPECT_EQ(WorktreeConfig::parse("{\"setup\":[\"" + std::string(2000, 'a') + "\"]}").setup[0].size(), 2000u);
    // Exactly the limit is read.
    std::string padded = "{}" + std::string(WorktreeConfig::maximumBytes - 2, ' ');
    // Two braces plus maximumBytes - 2 spaces make exactly maximumBytes, and trailing white space
    // is valid JSON.
    EXPECT_EQ(WorktreeConfig::parse(padded), WorktreeConfig{});
}

TEST(WorktreeConfigParse, GivesOneExactSentencePerFault) {
    // q and p are the curly opening and closing quotes that every message puts around names.
    const std::string q = "\u201C", p = "\u201D";
    const std::string setupList = q + "setup" + p + " must be a list of strings.";
    const std::string plain =
        " must be a plain relative path, without " + q + ".." + p + ", " + q + "." + p + " or empty parts.";
    const std::string range = q + "port" + p + " must run from a lower to a higher port between 1024 and 65535.";
    const std::string whole =
        q + "port" + p + " needs whole numbers for " + q + "from" + p + " and " + q + "to" + p + ".";
    const std::string variable =
        q + "port.env" + p + " must be a variable name: letters, digits and underscores, not starting with a digit.";
    auto owned = [&](const std::string& name) {
        return q + "port.env" + p + " can't be " + name + ": Quillmarsh or the shell owns that variable.";
    };
    struct Case {
        std::string file;
        std::string reason;
    };
    // The first case is one byte over the limit, and size is judged before JSON is parsed. A
    // top-level string or number counts as invalid JSON, while an array is the wrong type. Version
    // must be a whole number: true, a string, null and 1.5 are not numbers, and 2 or 2.0 is
    // understood but unsupported.
    const Case cases[] = {
        {"{}" + std::string(WorktreeConfig::maximumBytes - 1, ' '), "is larger than 64 KB."},
        {"", "isn't valid JSON."},
        {"\"text\"", "isn't valid JSON."},
        {"42", "isn't valid JSON."},
        {"{\"setup\": [],}", "isn't valid JSON."},
        {"[]", "must be a JSON object."},
        {R"({"version": true})", q + "version" + p + " must be a number."},
        {R"({"version": "1"})", q + "version" + p + " must be a number."},
        {R"({"version": 1.5})", q + "version" + p + " must be a number."},
        {R"({"version": null})", q + "version" + p + " must be a number."},
        {R"({"version": 2})", "version 2 isn't understood by this Quillmarsh, which reads version 1."},
        {R"({"version": 2.0})", "version 2 isn't understood by this Quillmarsh, which reads version 1."},
        {R"({"setup": "npm ci"})", setupList},
        {R"({"setup": ["  ", 3]})", setupList},  // types are checked before any entry
        {"{\"setup\":" + list("\"x\"", 33) + "}", q + "setup" + p + " has more than 32 entries."},
        {R"({"setup": ["ok", " \t\u3000 "]})", q + "setup" + p + " has an empty command."},
        {"{\"setup\":[\"" + std::string(2001, 'a') + "\"]}",
         "a " + q + "setup" + p + " command is longer than 2000 characters."},
        {R"({"setup": ["npm ci\n"]})",
         "a " + q + "setup" + p + " command has a line break or control character. Give each command its own entry."},
        {R"({"setup": ["\n"]})",
         "a " + q + "setup" + p + " command has a line break or control character. Give each command its own entry."},
        {R"({"setup": ["a\u2028b"]})",
         "a " + q + "setup" + p + " command has a line break or control character. Give each command its own entry."},
        {"{\"copy\":" + list("\"x\"", 65) + "}", q + "copy" + p + " has more than 64 entries."},
        {R"({"copy": {}})", q + "copy" + p + " must be a list of strings."},
        {R"({"copy": [""]})", q + "copy" + p + " entry is empty."},
        {R"({"copy": [".env/"]})", q + "copy" + p + " entry " + q + ".env/" + p + plain},
        {R"({"copy": ["~/x"]})",
         q + "copy" + p + " entry " + q + "~/x" + p + " must be relative to the repository's root."},
        {R"({"copy": ["sub/.GIT/config"]})",
         q + "copy" + p + " entry " + q + "sub/.GIT/config" + p + " reaches into .git."},
        {R"({"copy": ["a\tb"]})", q + "copy" + p + " entry has a control character or is too long."},
        {R"({"port": [3000, 3009]})",
         q + "port" + p + " must be an object with " + q + "from" + p + " and " + q + "to" + p + "."},
        {R"({"port": null})",
         q + "port" + p + " must be an object with " + q + "from" + p + " and " + q + "to" + p + "."},
        {R"({"port": {"from": 3000}})", whole},
        {R"({"port": {"from": 3000.5, "to": 3009}})", whole},
        {R"({"port": {"from": "3000", "to": 3009}})", whole},
        {R"({"port": {"from": 1023, "to": 3009}})", range},
        {R"({"port": {"from": 3000, "to": 65536}})", range},
        {R"({"port": {"from": 3009, "to": 3000}})", range},
        {R"({"port": {"from": 3000, "to": 3009, "env": 5}})", q + "port.env" + p + " must be a string."},
        {R"({"port": {"from": 3000, "to": 3009, "env": ""}})", variable},
        {R"({"port": {"from": 3000, "to": 3009, "env": "1PORT"}})", variable},
        {R"({"port": {"from": 3000, "to": 3009, "env": "MY-PORT"}})", variable},
        {"{\"port\": {\"from\": 3000, \"to\": 3009, \"env\": \"" + std::string(65, 'P') + "\"}}", variable},
        {R"({"port": {"from": 3000, "to": 3009, "env": "ZDOTDIR"}})", owned("ZDOTDIR")},
        {R"({"port": {"from": 3000, "to": 3009, "env": "PENNOAK_PORT"}})", owned("PENNOAK_PORT")},
        {R"({"port": {"from": 3000, "to": 3009, "env": "QUILLMARSH_X"}})", owned("QUILLMARSH_X")},
    };
    // Setup type errors come before any entry check, so a non-string entry hides an empty one.
    // White space including U+3000 makes an empty command, and U+2028 counts as a line break. An
    // env name of 65 characters is refused. ZDOTDIR and uppercase PENNOAK_PORT and QUILLMARSH_X
    // are refused as owned, while Quillmarsh_X is accepted.
    for (const auto& c : cases) EXPECT_EQ(reasonOf(c.file), c.reason) << c.file.substr(0, 120);
}

TEST(WorktreeConfigCopyPathProblem, KeepsCopiesInsideTheRepositoryAndOutOfGit) {
    const std::string q = "\u201C", p = "\u201D";
    auto plain = [&](const std::string& entry) {
        return q + entry + p + " must be a plain relative path, without " + q + ".." + p + ", " + q + "." + p +
               " or empty parts.";
    };
    struct Case {
        std::string entry;
        std::optional<std::string> problem;
    };
    // Absolute paths, a leading ./, .. or empty parts and a trailing slash are refused. A .git
    // part in any letter case, even as the last part, is refused. 1024 a's pass and 1025 are too
    // long. Non-ASCII parts pass.
    const Case cases[] = {
        {"", "is empty."},
        {std::string(1025, 'a'), "has a control character or is too long."},
        {std::string(1024, 'a'), std::nullopt},
        {"/etc/hosts", q + "/etc/hosts" + p + " must be relative to the repository's root."},
        {"./.env", plain("./.env")},
        {"a/../b", plain("a/../b")},
        {"a//b", plain("a//b")},
        {"config/", plain("config/")},
        {".GIT/config", q + ".GIT/config" + p + " reaches into .git."},
        {"sub/.git", q + "sub/.git" + p + " reaches into .git."},
        {".github/x", std::nullopt},
        {"a..b/c", std::nullopt},
        {"caf\u00E9/\u6771\u4EAC", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WorktreeConfig::copyPathProblem(c.entry), c.problem) << c.entry;
}

TEST(WorktreeConfigLoad, ReadsTheCheckoutsFileAndRefusesAHugeOneFromItsSize) {
    TestSupport::TempDir dir;
    // Neither a missing .pennoak folder nor a missing file is an error; both give no config.
    EXPECT_EQ(WorktreeConfig::load(dir.path()), std::nullopt);
    fs::create_directories(dir / ".pennoak");
    EXPECT_EQ(WorktreeConfig::load(dir.path()), std::nullopt);
    TestSupport::writeFile(dir / ".pennoak/quillmarsh.json", R"({"copy": [".env"]})");
    EXPECT_EQ(WorktreeConfig::load(dir.path()), (WorktreeConfig{{}, {".env"}, std::nullopt}));

    auto reason = [&] {
        try {
            WorktreeConfig::load(dir.path());
            return std::string("(accepted)");
        } catch (const WorktreeConfig::Invalid& invalid) { return invalid.reason; }
    };
    // A sparse file of 16 GiB: reading it would take long and much memory, its size says enough.
    {
        auto file = dir / ".pennoak/quillmarsh.json";
        fs::remove(file);
        // ftruncate extends the new empty file to 16 GiB without writing data, so only its
        // reported size is large.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(16) << 30), 0);
        ::close(fd);
        EXPECT_EQ(reason(), "is larger than 64 KB.");
        fs::remove(file);
    }
    fs::create_directories(dir / ".pennoak/quillmarsh.json");
    // A directory at the file's path gets its own sentence instead of a read error.
    EXPECT_EQ(reason(), "is a folder, not a file.");
}

TEST(WorktreeConfigLoad, AFileItMayNotOpenIsJudgedByItsSizeFirst) {
    // The size comes from the file's attributes, before it is opened; only a file small enough is
    // opened, and one that can't be is unreadable.
    const std::pair<std::size_t, std::string> cases[] = {
        {100'000, "is larger than 64 KB."},
        {65'537, "is larger than 64 KB."},
        {65'536, "couldn't be read."},
        {10, "couldn't be read."},
    };
    for (const auto& [size, sentence] : cases) {
        SCOPED_TRACE(size);
        TestSupport::TempDir dir;
        auto file = dir / ".pennoak/quillmarsh.json";
        TestSupport::writeFile(file, std::string(size, ' '));
        // Mode 0000 makes the file unreadable to other users, while the searchable folders still
        // let its attributes be read.
        ASSERT_EQ(::chmod(file.c_str(), 0000), 0);
        for (const auto& folder : {dir.path(), dir / ".pennoak"}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        // The lambda's result must be 0: 1 means the file was accepted, 2 a different sentence. So
        // 65,537 bytes is refused by size without opening, and 65,536, exactly 64 KB, is small
        // enough to be opened and fails there.
        EXPECT_EQ(TestSupport::asNobody([&] {
                      try {
                          WorktreeConfig::load(dir.path());
                          return 1;
                      } catch (const WorktreeConfig::Invalid& invalid) { return invalid.reason == sentence ? 0 : 2; }
                  }),
                  0);
    }
}

TEST(WorktreeConfigLoad, RefusesWhatIsNoRegularFileAtOnce) {
    using TestSupport::Stranger;
    TestSupport::TempDir dir;
    const std::pair<Stranger, std::string> cases[] = {
        {Stranger::fifo, "isn't a regular file."},
        {Stranger::folder, "is a folder, not a file."},
        {Stranger::linkToDevZero, "isn't a regular file."},
        {Stranger::hugeSparseFile, "is larger than 64 KB."},
    };
    // A FIFO blocks a reader until a writer appears, and /dev/zero never ends, so a load that read
    // these would hang. A link to the device is judged by what it points to.
    for (const auto& [stranger, sentence] : cases) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, dir / ".pennoak/quillmarsh.json");
        try {
            WorktreeConfig::load(dir.path());
            ADD_FAILURE() << "accepted";
        } catch (const WorktreeConfig::Invalid& invalid) { EXPECT_EQ(invalid.reason, sentence); }
    }
}

}
