/*
 * Exercises the life of an extra agent login. A typed name is checked and turned into a NewLogin
 * under a temporary home. Its folder is then made by a shell line or by create, and sign-in is
 * asked of the tool or read from its files. Finally the login is marked as signed in or removed.
 * Each test uses its own TempDir as the home, so folder checks see only files that test wrote. The
 * two helpers below turn results into permission bits and short strings, so each case can be
 * compared as a literal.
 */
#include "QuillmarshCore/Agents/AgentAccounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "Platform/Process.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace AgentAccounts;
using TestSupport::TempDir;
using TestSupport::writeFile;

// Keeps only the permission bits by masking with 07777, so a folder compares as 0700 without its
// file-type bits. The stat result is not checked, so a missing path yields 0 from the zeroed
// struct.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Flattens a newLogin result into one string: "login <name>" plus " resuming" for a login, or the
// problem's kind name followed by its detail when there is one.
std::string kindName(const std::variant<NewLogin, NameProblem>& result) {
    if (auto* login = std::get_if<NewLogin>(&result))
        return "login " + login->account.name + (login->resuming ? " resuming" : "");
    auto& problem = std::get<NameProblem>(result);
    // The array is indexed by the kind's integer value, so its order must match the order of the
    // NameProblem kinds.
    const char* names[] = {"taken", "folderExists", "empty", "characters", "tooLong"};
    return std::string(names[static_cast<int>(problem.kind)]) + (problem.detail.empty() ? "" : " " + problem.detail);
}

TEST(AgentAccountsNewLogin, ChecksTheTypedName) {
    TempDir home;
    struct Case {
        std::string name, outcome;
    };
    // The cases show the name rules. Surrounding whitespace is trimmed and letters are
    // lower-cased, so "  Work\t" gives claude-work. Thirty-two characters pass and thirty-three
    // fail. A trailing hyphen is allowed but a leading one is not. Non-ASCII bytes, underscore,
    // dot, an inner space and a newline are refused. Whitespace alone counts as empty, and
    // "claude" is taken, with the name as detail.
    const Case cases[] = {
        {"  Work\t", "login claude-work"},
        {std::string(32, 'a'), "login claude-" + std::string(32, 'a')},
        {std::string(33, 'a'), "tooLong"},
        {"x-", "login claude-x-"},
        {"-x", "characters"},
        {"w\xC3\xB6rk", "characters"},
        {"a_b", "characters"},
        {"a.b", "characters"},
        {"a b", "characters"},
        {"x\n", "characters"},
        {" \t ", "empty"},
        {"claude", "taken claude"},
    };
    // Every case passes no existing accounts and no binary, so only the name rules and the empty
    // temp home decide.
    for (const auto& c : cases)
        EXPECT_EQ(kindName(newLogin(AgentCLI::claude, c.name, {}, std::nullopt, home.path())), c.outcome) << c.name;
    // The folder is a dot-folder in the home named after the login, and configDir holds the same
    // path as a string. A login with its own folder signs in with the bare line, with no env -u
    // prefix.
    auto login = std::get<NewLogin>(newLogin(AgentCLI::claude, "Work", {}, std::nullopt, home.path()));
    EXPECT_EQ(login.folder, home / ".claude-work");
    EXPECT_EQ(login.account.configDir, (home / ".claude-work").string());
    EXPECT_EQ(login.signIn.line, "claude auth login");
}

TEST(AgentAccountsNewLogin, ClashesWithExistingLoginsAndFolders) {
    TempDir home;
    auto folder = (home / ".codex-work").string();
    AgentAccount listed{AgentCLI::codex, "codex-work", folder, {}};
    AgentAccount otherTool{AgentCLI::claude, "work", (home / ".claude-work").string(), {}};
    AgentAccount sameNameElsewhere{AgentCLI::codex, "work", "/elsewhere", {}};

    // A claude account named "work" does not block a codex login of that name. A codex account
    // already named "work" does, even though its folder is elsewhere.
    EXPECT_EQ(kindName(newLogin(AgentCLI::codex, "work", {otherTool}, std::nullopt, home.path())), "login codex-work");
    EXPECT_EQ(kindName(newLogin(AgentCLI::codex, "work", {sameNameElsewhere}, std::nullopt, home.path())),
              "taken work");

    // A folder holding only the marker and .DS_Store is unfinished, so the login resumes in it,
    // whether or not an account for that folder is already listed.
    writeFile(home / ".codex-work/.quillmarsh-login", "note\n");
    writeFile(home / ".codex-work/.DS_Store", "");
    EXPECT_EQ(kindName(newLogin(AgentCLI::codex, "work", {}, std::nullopt, home.path())), "login codex-work resuming");
    EXPECT_EQ(kindName(newLogin(AgentCLI::codex, "work", {listed}, std::nullopt, home.path())),
              "login codex-work resuming");

    // Once auth.json exists the folder is in use. With no listed account the problem is
    // folderExists, with the folder path as detail. With the account listed at that path, the name
    // is reported as taken.
    writeFile(home / ".codex-work/auth.json", "{}");
    EXPECT_EQ(kindName(newLogin(AgentCLI::codex, "work", {}, std::nullopt, home.path())), "folderExists " + folder);
    EXPECT_EQ(kindName(newLogin(AgentCLI::codex, "work", {listed}, std::nullopt, home.path())), "taken work");
}

TEST(AgentAccountsFolderState, TellsUnusedFoldersFromUsedOnes) {
    struct Case {
        AgentCLI cli;
        std::vector<std::pair<std::string, std::string>> files;  // path in the folder, contents ("/" ends a folder)
        FolderState state;
    };
    // Unfinished: nothing, the marker, .DS_Store, codex's tmp/arg0-* entries, and a claude
    // .claude.json with only userID and firstStartTime. Also unfinished: claude's backups folder
    // holding .claude.json backups, and an empty .gemini folder. In use: any other file, JSON that
    // fails to parse or is not an object, or a tmp/arg0 entry under gemini.
    const Case cases[] = {
        {AgentCLI::codex, {}, FolderState::unfinished},
        {AgentCLI::codex, {{".quillmarsh-login", "x"}, {".DS_Store", ""}}, FolderState::unfinished},
        {AgentCLI::codex, {{"tmp/arg0-1", ""}, {"tmp/arg0-2", ""}}, FolderState::unfinished},
        {AgentCLI::codex, {{"tmp/other", ""}}, FolderState::inUse},
        {AgentCLI::codex, {{"auth.json", "{}"}}, FolderState::inUse},
        {AgentCLI::claude, {{".claude.json", R"({"userID": "x", "firstStartTime": 1})"}}, FolderState::unfinished},
        {AgentCLI::claude, {{".claude.json", R"({"numStartups": 1})"}}, FolderState::inUse},
        {AgentCLI::claude, {{".claude.json", "{not json"}}, FolderState::inUse},
        {AgentCLI::claude, {{".claude.json", "[]"}}, FolderState::inUse},
        {AgentCLI::claude, {{"backups/.claude.json.backup.1", ""}}, FolderState::unfinished},
        {AgentCLI::claude, {{"backups/", ""}}, FolderState::unfinished},
        {AgentCLI::claude, {{"backups/notes", ""}}, FolderState::inUse},
        {AgentCLI::gemini, {{".gemini/", ""}}, FolderState::unfinished},
        {AgentCLI::gemini, {{".gemini/settings.json", "{}"}}, FolderState::inUse},
        {AgentCLI::gemini, {{"tmp/arg0-1", ""}}, FolderState::inUse},
    };
    // Each case builds a fresh folder named login in its own TempDir, so files from one case never
    // reach the next.
    for (size_t i = 0; i < std::size(cases); ++i) {
        TempDir dir;
        auto folder = dir / "login";
        fs::create_directory(folder);
        for (const auto& [path, contents] : cases[i].files) {
            // A trailing "/" makes a folder rather than a file; this is how the empty backups and
            // .gemini folders are made.
            if (path.ends_with('/'))
                fs::create_directories(folder / path);
            else
                writeFile(folder / path, contents);
        }
        EXPECT_EQ(folderState(cases[i].cli, folder), cases[i].state) << "case " << i;
    }
    // A path that doesn't exist is missing, while a plain file at the folder's path counts as in
    // use.
    TempDir dir;
    EXPECT_EQ(folderState(AgentCLI::codex, dir / "missing"), FolderState::missing);
    writeFile(dir / "file", "x");
    EXPECT_EQ(folderState(AgentCLI::codex, dir / "file"), FolderState::inUse);
}

// The typed line and `create` make the same thing: a 0700 folder holding a 0600 marker, and a
// second run changes nothing. The home folder's name needs quoting.
TEST(AgentAccountsMaking, TypedLineAndCreateMakeTheFolderOnce) {
    TempDir dir;
    // The single quote in the home's name checks that makingLine quotes the path for bash.
    auto home = dir / "it's my home";
    fs::create_directory(home);
    auto login = std::get<NewLogin>(newLogin(AgentCLI::gemini, "ci", {}, std::nullopt, home));
    // Expected marker contents; the shell line and create both write exactly this text.
    auto note = "Made by Quillmarsh for a Gemini CLI sign-in. Safe to delete if that sign-in never finished.\n";
    auto marker = login.folder / ".quillmarsh-login";

    Process::Options bash;
    bash.executable = "/bin/bash";
    // With umask 022 a plain mkdir or file write would leave group and other read bits, so the
    // 0700 and 0600 checks show the line sets modes itself.
    bash.arguments = {"-c", "umask 022; " + makingLine(login)};
    ASSERT_EQ(Process::run(bash).status, 0);
    EXPECT_EQ(modeOf(login.folder), 0700u);
    EXPECT_EQ(modeOf(marker), 0600u);
    EXPECT_EQ(TestSupport::readFile(marker), note);
    EXPECT_EQ(folderState(AgentCLI::gemini, login.folder), FolderState::unfinished);
    // Rewriting the marker and running the line again checks that a second run leaves an existing
    // marker untouched.
    writeFile(marker, "kept\n");
    ASSERT_EQ(Process::run(bash).status, 0);
    EXPECT_EQ(TestSupport::readFile(marker), "kept\n");

    fs::remove_all(login.folder);
    // create must give the same modes and note as the shell line, and likewise keep a marker that
    // already exists.
    create(login);
    EXPECT_EQ(modeOf(login.folder), 0700u);
    EXPECT_EQ(modeOf(marker), 0600u);
    EXPECT_EQ(TestSupport::readFile(marker), note);
    writeFile(marker, "kept\n");
    create(login);
    EXPECT_EQ(TestSupport::readFile(marker), "kept\n");

    fs::remove_all(login.folder);
    // With a plain file where the folder should be, create throws std::system_error.
    writeFile(login.folder, "a file");
    EXPECT_THROW(create(login), std::system_error);
}

TEST(AgentAccountsSignIn, LinesPerToolAndLogin) {
    struct Case {
        AgentCLI cli;
        std::optional<std::string> folder, binary;
        std::string line;
    };
    // With no folder the account uses the tool's default home, so the line clears the tool's home
    // variable with env -u. With a folder the line is the bare command and the variable travels in
    // the environment instead. A binary path with spaces is single-quoted.
    const Case cases[] = {
        {AgentCLI::claude, std::nullopt, std::nullopt, "env -u CLAUDE_CONFIG_DIR claude auth login"},
        {AgentCLI::codex, std::nullopt, std::nullopt, "env -u CODEX_HOME codex login"},
        {AgentCLI::gemini, std::nullopt, std::nullopt, "env -u GEMINI_CLI_HOME gemini"},
        {AgentCLI::claude, "/h/.claude-w", std::nullopt, "claude auth login"},
        {AgentCLI::codex, "/h/.codex-w", std::nullopt, "codex login"},
        {AgentCLI::gemini, "/h/.gemini-w", std::nullopt, "gemini"},
        {AgentCLI::codex, "/h/.codex-w", "/Apps/My Tools/codex", "'/Apps/My Tools/codex' login"},
    };
    for (const auto& c : cases) {
        AgentAccount account{c.cli, "x", c.folder, {}};
        auto command = signIn(account, c.binary);
        EXPECT_EQ(command.line, c.line);
        // Sign-in uses the account's own environment and adds nothing launch-only.
        EXPECT_EQ(command.environment, account.environment()) << c.line;
        EXPECT_TRUE(command.launchOnly.empty());
    }
    // For an account with a folder, that environment sets the tool's home variable to the folder.
    EXPECT_EQ(signIn(AgentAccount{AgentCLI::codex, "x", "/h/.codex-w", {}}, std::nullopt).environment,
              (TerminalCommand::Variables{{"CODEX_HOME", "/h/.codex-w"}}));
}

TEST(AgentAccountsAskSignedIn, AsksTheToolOrReadsItsFiles) {
    std::vector<std::string> asked;
    std::optional<GitHubCLI::Output> answer;
    // The fake Run records the program and arguments and returns whatever answer the test has set.
    // It fails the test if askSignedIn passes a working directory.
    AgentAccounts::Run run = [&](const std::string& program, const std::vector<std::string>& arguments,
                                 const std::optional<fs::path>& directory) {
        EXPECT_FALSE(directory);
        asked = {program};
        asked.insert(asked.end(), arguments.begin(), arguments.end());
        return answer;
    };
    TempDir home;
    AgentAccount codex{AgentCLI::codex, "codex-w", "/h/.codex-w", {}};
    // For codex, a successful status run counts as signed in. The folder reaches the tool through
    // env VAR=value placed before the program.
    answer = GitHubCLI::Output{0, "Logged in using ChatGPT\n", ""};
    EXPECT_EQ(askSignedIn(codex, std::nullopt, run, home.path()), true);
    EXPECT_EQ(asked, (std::vector<std::string>{"env", "CODEX_HOME=/h/.codex-w", "codex", "login", "status"}));

    AgentAccount claude{AgentCLI::claude, "claude", {}, {}};
    // For claude the JSON decides; a given binary path replaces the program name, and env -u
    // clears the variable for a default account.
    answer = GitHubCLI::Output{1, R"({"loggedIn": false})", ""};
    EXPECT_EQ(askSignedIn(claude, "/opt/claude", run, home.path()), false);
    EXPECT_EQ(asked,
              (std::vector<std::string>{"env", "-u", "CLAUDE_CONFIG_DIR", "/opt/claude", "auth", "status", "--json"}));
    // No output at all gives nullopt, meaning unknown, rather than false.
    answer = std::nullopt;
    EXPECT_EQ(askSignedIn(claude, std::nullopt, run, home.path()), std::nullopt);

    // For gemini no process runs: the answer is whether .gemini/oauth_creds.json exists under the
    // home.
    asked.clear();
    AgentAccount gemini{AgentCLI::gemini, "gemini", {}, {}};
    EXPECT_EQ(askSignedIn(gemini, std::nullopt, run, home.path()), false);
    writeFile(home / ".gemini/oauth_creds.json", "{}");
    EXPECT_EQ(askSignedIn(gemini, std::nullopt, run, home.path()), true);
    EXPECT_TRUE(asked.empty());  // no process for Gemini CLI
}

TEST(AgentAccountsMarkSignedIn, SwapsTheMarkers) {
    TempDir home;
    auto login = std::get<NewLogin>(newLogin(AgentCLI::claude, "w", {}, std::nullopt, home.path()));
    create(login);
    // markSignedIn swaps the .quillmarsh-login marker for a .quillmarsh-account file with a
    // signed-in note, at mode 0600.
    markSignedIn(login.account);
    EXPECT_FALSE(fs::exists(login.folder / ".quillmarsh-login"));
    EXPECT_EQ(TestSupport::readFile(login.folder / ".quillmarsh-account"),
              "Made by Quillmarsh for a Claude Code login, now signed in.\n");
    EXPECT_EQ(modeOf(login.folder / ".quillmarsh-account"), 0600u);
    markSignedIn(AgentAccount{AgentCLI::claude, "claude", {}, {}});  // nothing to do, nothing thrown
}

TEST(AgentAccountsRemove, RefusesInOrderAndTrashesOnlyAnUnfinishedLogin) {
    TempDir home;
    // Builds and creates the folder for a login named w, leaving it unfinished.
    auto makeLogin = [&](AgentCLI cli) {
        auto login = std::get<NewLogin>(newLogin(cli, "w", {}, std::nullopt, home.path()));
        create(login);
        return login.account;
    };
    auto claude = makeLogin(AgentCLI::claude), codex = makeLogin(AgentCLI::codex);
    int asked = 0;
    std::vector<fs::path> trashed;
    // Returns a callback that counts its calls and gives a fixed answer; nullopt stands for the
    // tool not answering.
    auto answering = [&](std::optional<bool> answer) {
        return [&asked, answer] {
            ++asked;
            return answer;
        };
    };
    // Records the folder instead of moving anything.
    auto trash = [&](const fs::path& folder) { trashed.push_back(folder); };
    // Runs remove and returns the refusal kind it threw, or nullopt when removal went through.
    auto refusal = [&](const AgentAccount& account, bool shellKey, std::optional<bool> answer) {
        try {
            remove(account, shellKey, answering(answer), trash);
        } catch (const RemoveRefusal& refused) { return std::optional(refused.kind); }
        return std::optional<RemoveRefusal::Kind>();
    };
    // A shell key refuses before the signed-in callback is ever called.
    EXPECT_EQ(refusal(claude, true, false), RemoveRefusal::Kind::shellKey);
    EXPECT_EQ(asked, 0);  // refused before asking anything
    // Next come no answer, a signed-in answer, and an account without its own folder, which counts
    // as in use.
    EXPECT_EQ(refusal(codex, true, std::nullopt), RemoveRefusal::Kind::noAnswer);
    EXPECT_EQ(refusal(codex, false, true), RemoveRefusal::Kind::signedIn);
    EXPECT_EQ(refusal(AgentAccount{AgentCLI::codex, "codex", {}, {}}, false, false), RemoveRefusal::Kind::inUse);
    EXPECT_TRUE(trashed.empty());
    // Only the unfinished, signed-out codex login reaches trash, and the path passed ends with a
    // slash.
    EXPECT_EQ(refusal(codex, false, false), std::nullopt);
    EXPECT_EQ(trashed, std::vector<fs::path>{home / ".codex-w/"});

    // Any other file in the folder makes the login in use, so removable turns false and remove
    // refuses with inUse.
    writeFile(home / ".claude-w/settings.json", "{}");
    EXPECT_FALSE(removable(claude));
    EXPECT_EQ(refusal(claude, false, false), RemoveRefusal::Kind::inUse);
}

}
