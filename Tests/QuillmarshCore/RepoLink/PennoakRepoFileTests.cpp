/*
 * Tests the link file that ties a git repository to a board on a server. It checks how the file's
 * fixed JSON text is written and how board slugs and server origins are read strictly. It checks
 * how parse sorts bytes into valid, newer-version or unreadable reads, and how read, preflight and
 * write stay inside the repository, ask before replacing and sweep leftover temporary files. Later
 * tests classify the file's git state from real repositories and from porcelain text, guess the
 * commit style from recent subjects, and run the produced commit command in two shells. Each test
 * builds its own GitFixtures::Repository, so tests share no repository.
 */
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"

#include "QuillmarshCore/Git/Git.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "Support/TestSupport.h"

namespace {

using GitFixtures::Repository;
using Read = PennoakRepoFile::Read;
using Origin = PennoakRepoFile::Origin;
using Write = PennoakRepoFile::Write;
using Conflict = PennoakRepoFile::Conflict;
using GitState = PennoakRepoFile::GitState;
namespace fs = std::filesystem;

// Path of the link file relative to the repository top; the expected unreadable sentences below
// are built from it.
const std::string file = ".pennoak/pennoak.json";

// Builds a link from a board and a server URL. The default server is the one the later expected
// texts name, and the parse is dereferenced at once, so a server text that fails to parse can't be
// passed here.
PennoakRepoFile linkTo(const std::string& board, const std::string& server = "https://pennoak.example") {
    return PennoakRepoFile(board, *Url::parse(server));
}

TEST(PennoakRepoFileEncoded, WritesFixedTextWithTheBoardLowerCasedAndTheServersOrigin) {
    // The board is lower-cased, and the server is reduced to scheme plus lower-cased host, with
    // the default port 443 and the path dropped. The encoded text is therefore the same whatever
    // case, port spelling or path the URL had.
    EXPECT_EQ(linkTo("Team-App", "HTTPS://Pennoak.Example:443/x").encoded(),
              "{\n  \"version\": 1,\n  \"board\": \"team-app\",\n  \"server\": \"https://pennoak.example\"\n}\n");
    // A non-default port and a bracketed IPv6 host stay in the server text; only the trailing
    // slash goes.
    EXPECT_EQ(linkTo("b", "http://[::1]:8080/").server, "http://[::1]:8080");
    EXPECT_EQ(linkTo("b", "ftp://host/").server, "ftp://host/");  // no origin: the URL as written
    // The three-argument constructor keeps board and server exactly as given, with no lower-casing
    // or origin reduction; encoded() escapes the quote and backslash inside the board.
    EXPECT_EQ(PennoakRepoFile(1, "a\"b\\c", "x/y").encoded(),
              "{\n  \"version\": 1,\n  \"board\": \"a\\\"b\\\\c\",\n  \"server\": \"x/y\"\n}\n");
    // A board that isn't valid UTF-8 is encoded as an empty string rather than as its bytes.
    EXPECT_EQ(PennoakRepoFile(1, "\xff", "s").encoded(),
              "{\n  \"version\": 1,\n  \"board\": \"\",\n  \"server\": \"s\"\n}\n");
}

TEST(PennoakRepoFileOrigin, ReadsServerTextsStrictly) {
    struct Case {
        std::string text;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"HTTPS://Pennoak.Example:443/path/", "https://pennoak.example"},
        {"https://h:00443", "https://h"},
        {"http://h:80", "http://h"},
        {"http://h:443", "http://h:443"},
        {"https://[::1]:8080", "https://[::1]:8080"},
        {"https://[FE80::1]/", "https://[fe80::1]"},
        {"https://h:000001", "https://h:1"},
        {"https://" + std::string(2040, 'a'), "https://" + std::string(2040, 'a')},
        {"https://" + std::string(2041, 'a'), std::nullopt},
        {"https://user@h", std::nullopt},
        {"https://h?x=1", std::nullopt},
        {"https://h#f", std::nullopt},
        {"https://h x", std::nullopt},
        {"https://h:", std::nullopt},
        {"https://h:0", std::nullopt},
        {"https://h:65536", std::nullopt},
        {"https://h:123456", std::nullopt},
        {"https://[127.0.0.1]", std::nullopt},
        {"https://[::1]x", std::nullopt},
        {"https://h_x", std::nullopt},
        {"ftp://h", std::nullopt},
        {"h.example", std::nullopt},
        {"https://", std::nullopt},
        {"https://h\u00e9", std::nullopt},
    };
    for (const auto& c : cases) {
        auto origin = Origin::reading(c.text);
        // Compares texts rather than Origin values, so the table can hold plain optional strings.
        EXPECT_EQ(origin ? std::optional(origin->text()) : std::nullopt, c.origin) << c.text;
    }
    struct Same {
        std::string a, b;
        bool same;
    };
    const Same pairs[] = {
        {"https://www.host", "https://host", true},      {"https://host:443", "https://HOST/x", true},
        {"https://www.www.host", "https://host", false}, {"http://host", "https://host", false},
        {"https://host:8443", "https://host", false},    {"https://host", "not a server", false},
    };
    for (const auto& p : pairs) EXPECT_EQ(PennoakRepoFile::sameServer(p.a, p.b), p.same) << p.a << " " << p.b;
    // isOn matches even though the URL carries user info, path, query and fragment, and the link's
    // server has a www prefix the URL lacks.
    EXPECT_TRUE(linkTo("b", "https://www.pennoak.example").isOn(*Url::parse("https://u:p@pennoak.example/x?y#z")));
}

TEST(PennoakRepoFileSlug, LowerCaseAsciiLettersDigitsAndDashes) {
    struct Case {
        std::string text;
        std::optional<std::string> slug;
    };
    // Slugs are lower-cased first, then must be 1 to 64 ASCII letters, digits and dashes, not
    // starting with a dash. Trailing and repeated dashes are allowed, as "9--" shows; an empty
    // text and non-ASCII letters are refused.
    const Case cases[] = {
        {"Team-App", "team-app"},
        {"9--", "9--"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::nullopt},
        {"-team", std::nullopt},
        {"team_app", std::nullopt},
        {"team app", std::nullopt},
        {"t\u00e9am", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PennoakRepoFile::slug(c.text), c.slug) << c.text;
    // isBoardSlug checks the text as it stands, without lower-casing, so an upper-case letter
    // fails it even though slug accepts the same text.
    EXPECT_FALSE(PennoakRepoFile::isBoardSlug("Team"));
}

TEST(PennoakRepoFileParse, ReadsStrictly) {
    // A board and server that both need normalising, with no version key; the cases put a version
    // in front of it.
    const std::string good = R"("board": "Team-App", "server": "HTTPS://Pennoak.Example:443/x")";
    // The expected read holds the normalised board and server, so parse applies the same
    // lower-casing and origin reduction as the Url constructor.
    const auto valid = Read::valid(PennoakRepoFile(1, "team-app", "https://pennoak.example"));
    // Every unreadable sentence from parse begins with the file's relative path.
    auto unreadable = [](const std::string& rest) { return Read::unreadable(".pennoak/pennoak.json " + rest); };
    const auto noInteger = unreadable("has no integer \"version\".");
    std::string exact = "{\"version\": 1, \"board\": \"b\", \"server\": \"https://h\"}";
    // Pads a valid text with trailing spaces to exactly maximumFileSize bytes, which must still
    // parse; one more byte is over the limit the sentence calls 64 KiB.
    exact += std::string(PennoakRepoFile::maximumFileSize - exact.size(), ' ');
    struct Case {
        std::string bytes;
        Read read;
    };
    const Case cases[] = {
        {"{\"version\": 1, " + good + ", \"extra\": [1, {\"a\": \"]\"}]}", valid},
        {"{\"version\":1," + good + "}", valid},
        {exact, Read::valid(PennoakRepoFile(1, "b", "https://h"))},
        {exact + " ", unreadable("is over 64 KiB.")},
        {"\xEF\xBB\xBF{\"version\": 1, " + good + "}", unreadable("starts with a byte order mark.")},
        {"{\"version\": 1, \"board\": \"\xff\"}", unreadable("isn't valid UTF-8.")},
        {"{\"version\": 1, " + good + ",\n  \n}", unreadable("has a trailing comma.")},
        {"{\"version\": 1, \"x\": [1,], " + good + "}", unreadable("has a trailing comma.")},
        {"{\"version\": 1, \"x\": \",}\", " + good + "}", valid},
        {"[1]", unreadable("isn't a JSON object.")},
        {"\"text\"", unreadable("isn't a JSON object.")},
        {"{\"version\": 1, " + good + "} {}", unreadable("isn't a JSON object.")},
        {"{\"version\": 1, \"board\": \"a\", \"board\": \"a\", \"server\": \"https://h\"}",
         unreadable("has more than one \"board\".")},
        {"{\"version\": 1, \"vers\\u0069on\": 1, " + good + "}", unreadable("has more than one \"version\".")},
        {"{\"version\": 1.0, " + good + "}", noInteger},
        {"{\"version\": true, " + good + "}", noInteger},
        {"{\"version\": \"1\", " + good + "}", noInteger},
        {"{\"version\": 0, " + good + "}", noInteger},
        {"{\"version\": -1, " + good + "}", noInteger},
        {"{\"version\": 1e0, " + good + "}", noInteger},
        {"{" + good + "}", noInteger},
        {"{\"version\": 2}", Read::newerVersion(2)},
        {"{\"version\": 7, \"board\": 3}", Read::newerVersion(7)},
        {"{\"version\": 1}", unreadable("has no usable \"board\" (a slug: lowercase letters, digits and dashes).")},
        {"{\"version\": 1, \"board\": \"t\u00e9am\", \"server\": \"https://h\"}",
         unreadable("has no usable \"board\" (a slug: lowercase letters, digits and dashes).")},
        {"{\"version\": 1, \"board\": \"b\"}", unreadable("has no server.")},
        {"{\"version\": 1, \"board\": \"b\", \"server\": null}",
         unreadable("has no usable \"server\" (an http or https address, no user, query or fragment).")},
        {"{\"version\": 1, \"board\": \"b\", \"server\": \"https://u@h\"}",
         unreadable("has no usable \"server\" (an http or https address, no user, query or fragment).")},
    };
    // Only the first 100 bytes are printed on failure, because the padded cases are around the
    // size limit.
    for (const auto& c : cases) EXPECT_EQ(PennoakRepoFile::parse(c.bytes), c.read) << c.bytes.substr(0, 100);
}

// Texts that Python's json module refuses are unreadable here too.
TEST(PennoakRepoFileParse, RefusesWhatPythonsJsonRefuses) {
    // A valid ending after the version, so each text below differs from a good file by one fault.
    const std::string tail = "\"board\": \"b\", \"server\": \"https://h\"}";
    // One fault per text: trailing garbage, single quotes, a leading zero, an unknown escape, a
    // raw tab inside a string, a missing comma, a missing closing brace, a comment, a plus sign,
    // an empty text, and a missing comma in an array.
    const std::vector<std::string> texts = {
        "{\"version\": 1, " + tail + " x",
        "{'version': 1, " + tail,
        "{\"version\": 01, " + tail,
        "{\"version\": 1, \"board\": \"b\\q\", \"server\": \"https://h\"}",
        "{\"version\": 1, \"board\": \"a\tb\", \"server\": \"https://h\"}",
        "{\"version\": 1 " + tail,
        "{\"version\": 1, " + tail.substr(0, tail.size() - 1),
        "{\"version\": 1, // c\n" + tail,
        "{\"version\": +1, " + tail,
        "",
        "{\"version\": 1, \"x\": [1 2], " + tail,
    };
    TestSupport::TempDir dir;
    // Each text is written to a file named by its index, so the Python run can report by number
    // which ones it accepted.
    for (std::size_t i = 0; i < texts.size(); ++i) TestSupport::writeFile(dir / std::to_string(i), texts[i]);
    // One Python run prints the number of every text it accepts.
    auto python = TestSupport::shell("cd '" + dir.path().string() +
                                     "' && python3 -c 'import json,sys\n"
                                     "for n in sys.argv[1:]:\n"
                                     "  try: json.load(open(n)); print(n)\n"
                                     "  except ValueError: pass' " +
                                     [&] {
                                         std::string names;
                                         for (std::size_t i = 0; i < texts.size(); ++i)
                                             names += std::to_string(i) + " ";
                                         return names;
                                     }());
    // The shell must exit with status 0, so an empty output means Python refused every text rather
    // than failing to run.
    ASSERT_EQ(python.status, 0);
    EXPECT_EQ(python.output, "");
    // The parser here must also find each of these texts unreadable.
    for (const auto& text : texts) EXPECT_EQ(PennoakRepoFile::parse(text).kind, Read::Kind::unreadable) << text;
}

TEST(PennoakRepoFileReadWrite, StaysInsideTheRepository) {
    Repository repo;
    Repository other;
    const auto top = repo.path();
    const auto link = linkTo("team");
    // A folder inside a second repository serves as the outside target for the links below.
    const auto outside = other.path() / "shared";
    fs::create_directories(outside);
    // With no .pennoak at all, read gives absent, not unreadable.
    EXPECT_EQ(PennoakRepoFile::read(top), Read::absent());

    // A .pennoak leading outside: nothing is read there, and nothing is written there.
    fs::create_directory_symlink(outside, top / ".pennoak");
    // A valid link file sits at the outside target, so a read that followed the link would come
    // back valid rather than unreadable.
    TestSupport::writeFile(outside / "pennoak.json", link.encoded());
    // The sentence names the canonical target, so any links in the temporary path are resolved in
    // the text that is shown.
    const auto leads = "This repo's .pennoak leads outside the repo (to " + fs::canonical(outside).string() +
                       "), so Quillmarsh won't read or write it.";
    EXPECT_EQ(PennoakRepoFile::read(top), Read::unreadable(leads));
    // preflight reports the same sentence as a refused write, with no previous file and no
    // conflict.
    EXPECT_EQ(link.preflight(top), (Write{Write::Kind::refused, {}, {}, leads}));
    try {
        // Even with replacing allowed, write throws inTheWay instead of writing through the link.
        linkTo("other").write(top, true);
        ADD_FAILURE() << "written";
    } catch (const PennoakRepoFile::WriteError& error) {
        EXPECT_EQ(error, PennoakRepoFile::WriteError::inTheWay(leads));
    }
    // The outside file still holds the first link's text, so the refused write left it untouched.
    EXPECT_EQ(TestSupport::readFile(outside / "pennoak.json"), link.encoded());

    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string sentence;
    };
    // Each case leaves .pennoak or the file in a state that read calls unreadable and write
    // refuses with WriteError. The states are a dangling link, a plain file where the folder
    // belongs, a link to a path containing a character the code refuses, a folder taking the
    // file's name, and the file itself as a link that leads outside.
    const Case cases[] = {
        {"dangling", [&] { fs::create_directory_symlink(top / "nowhere", top / ".pennoak"); },
         "This repo's .pennoak is a link to nowhere, so Quillmarsh won't use it."},
        {"file", [&] { TestSupport::writeFile(top / ".pennoak", "x"); },
         "This repo has a .pennoak that isn't a folder, so Quillmarsh can't keep .pennoak/pennoak.json there."},
        {"control",
         [&] {
             fs::create_directories(top / "in\u200bside");
             fs::create_directory_symlink(top / "in\u200bside", top / ".pennoak");
         },
         "This repo's .pennoak is a link to a path with a control character in it, so Quillmarsh won't use it."},
        {"json folder", [&] { fs::create_directories(top / ".pennoak/pennoak.json"); },
         "This repo's .pennoak/pennoak.json is a folder, so Quillmarsh can't write the file there."},
        {"json outside",
         [&] {
             fs::create_directories(top / ".pennoak");
             fs::create_symlink(outside / "pennoak.json", top / ".pennoak/pennoak.json");
         },
         "This repo's .pennoak/pennoak.json is a link that leads outside the repo, so Quillmarsh won't read or write "
         "it."},
    };
    for (const auto& c : cases) {
        // remove_all on a link removes the link and not its target, so the outside file survives
        // between cases.
        fs::remove_all(top / ".pennoak");
        c.arrange();
        EXPECT_EQ(PennoakRepoFile::read(top), Read::unreadable(c.sentence)) << c.name;
        EXPECT_THROW(link.write(top, true), PennoakRepoFile::WriteError) << c.name;
    }
    // No case wrote through to the outside file.
    EXPECT_EQ(TestSupport::readFile(outside / "pennoak.json"), link.encoded());

    // A .pennoak linked to a folder inside the repository is used.
    fs::remove_all(top / ".pennoak");
    fs::create_directories(top / "config");
    fs::create_directory_symlink(top / "config", top / ".pennoak");
    // A link to a folder in the same repository is followed for both write and read. Replacing
    // isn't needed here because no file exists there yet.
    EXPECT_EQ(link.write(top, false), (Write{Write::Kind::written, {}, {}, {}}));
    EXPECT_EQ(TestSupport::readFile(top / "config/pennoak.json"), link.encoded());
    EXPECT_EQ(PennoakRepoFile::read(top), Read::valid(link));
}

TEST(PennoakRepoFileReadWrite, AnythingButARegularFileIsUnreadableAtOnce) {
    using TestSupport::Stranger;
    Repository repo;
    const auto top = repo.path();
    // Each odd kind of entry sits where the file belongs. A FIFO isn't a regular file, a link to a
    // device counts as leading outside, and a huge sparse file is refused by size. The test
    // finishing shows read neither waits on the FIFO nor loads the sparse file's data.
    const std::pair<Stranger, std::string> cases[] = {
        {Stranger::fifo, file + " isn't a regular file."},
        {Stranger::folder, "This repo's " + file + " is a folder, so Quillmarsh can't write the file there."},
        {Stranger::linkToDevZero,
         "This repo's " + file + " is a link that leads outside the repo, so Quillmarsh won't read or write it."},
        {Stranger::hugeSparseFile, file + " is over 64 KiB."},
    };
    for (const auto& [stranger, sentence] : cases) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, top / file);
        EXPECT_EQ(PennoakRepoFile::read(top), Read::unreadable(sentence));
    }
    // A link that stays inside the repository is followed, and a FIFO at its end is refused too.
    TestSupport::place(Stranger::fifo, top / "inside.fifo");
    // Clears the last odd entry so a link can take the file's place.
    fs::remove_all(top / file);
    fs::create_symlink(top / "inside.fifo", top / file);
    // A link that stays inside the repository is followed, and the FIFO it reaches is still
    // refused.
    EXPECT_EQ(PennoakRepoFile::read(top), Read::unreadable(file + " isn't a regular file."));
}

TEST(PennoakRepoFileReadWrite, AsksBeforeOverwritingAndKeepsTheFileOtherwise) {
    Repository repo;
    const auto top = repo.path();
    const auto mine = linkTo("team");
    // With no file yet, write gives written even without permission to replace.
    EXPECT_EQ(mine.write(top, false), (Write{Write::Kind::written, {}, {}, {}}));
    // A link to the same board on a server that differs only by www and the default port counts as
    // the same, so preflight finds nothing to change.
    EXPECT_EQ(linkTo("team", "https://www.pennoak.example:443").preflight(top),
              (Write{Write::Kind::unchanged, {}, {}, {}}));

    const auto theirs = linkTo("other", "https://other.example");
    // The conflict carries the file it found, version 0 because no newer version is involved, and
    // no sentence.
    const Conflict otherBoard{Conflict::Kind::otherBoard, mine, 0, {}};
    // Without permission, a different board gives a conflict and the file keeps its old text.
    EXPECT_EQ(theirs.write(top, false), (Write{Write::Kind::conflict, {}, otherBoard, {}}));
    EXPECT_EQ(otherBoard.message(), "This repo's .pennoak/pennoak.json already points at the board \u201Cteam\u201D on "
                                    "https://pennoak.example. Replace it?");
    EXPECT_EQ(TestSupport::readFile(PennoakRepoFile::url(top)), mine.encoded());
    // With permission, write reports replaced along with the link it displaced.
    EXPECT_EQ(theirs.write(top, true), (Write{Write::Kind::replaced, mine, {}, {}}));
    EXPECT_EQ(TestSupport::readFile(PennoakRepoFile::url(top)), theirs.encoded());

    // A newer-version file can't be read as a link, so both the conflict and the later replace
    // carry no previous file.
    TestSupport::writeFile(PennoakRepoFile::url(top), "{\"version\": 7}");
    const Conflict newer{Conflict::Kind::newerVersion, std::nullopt, 7, {}};
    EXPECT_EQ(mine.write(top, false), (Write{Write::Kind::conflict, {}, newer, {}}));
    EXPECT_EQ(newer.message(), "This repo's .pennoak/pennoak.json is version 7, newer than this Quillmarsh knows. "
                               "Update Quillmarsh, or replace it.");
    EXPECT_EQ(mine.write(top, true), (Write{Write::Kind::replaced, std::nullopt, {}, {}}));

    // One byte over the limit: read calls the file unreadable, and preflight turns that sentence
    // into a conflict that asks to replace it.
    TestSupport::writeFile(PennoakRepoFile::url(top), std::string(PennoakRepoFile::maximumFileSize + 1, ' '));
    EXPECT_EQ(PennoakRepoFile::read(top), Read::unreadable(".pennoak/pennoak.json is over 64 KiB."));
    EXPECT_EQ(mine.preflight(top).conflict->message(), ".pennoak/pennoak.json is over 64 KiB. Replace it?");

    // Bad values are refused at write time even with replacing allowed; the board in the message
    // is already lower-cased.
    try {
        linkTo("Bad Board").write(top, true);
        ADD_FAILURE();
    } catch (const PennoakRepoFile::WriteError& error) {
        EXPECT_STREQ(error.what(),
                     "\u201Cbad board\u201D isn't a board slug Quillmarsh can write into .pennoak/pennoak.json.");
    }
    try {
        // The three-argument constructor doesn't check its server, so write is where a server with
        // user info is refused.
        PennoakRepoFile(1, "b", "https://u@h").write(top, true);
        ADD_FAILURE();
    } catch (const PennoakRepoFile::WriteError& error) {
        EXPECT_STREQ(error.what(), "\u201Chttps://u@h\u201D isn't a server address Quillmarsh can write into "
                                   ".pennoak/pennoak.json.");
    }
    // readAtTop started from the .pennoak folder finds the repository top; outside any repository
    // it gives nullopt.
    EXPECT_EQ(PennoakRepoFile::readAtTop(top / ".pennoak")->root, top);
    TestSupport::TempDir outside;
    EXPECT_EQ(PennoakRepoFile::readAtTop(outside.path()), std::nullopt);
}

TEST(PennoakRepoFileGit, ClassifiesTheFilesStateInRealRepositories) {
    using Kind = GitState::Kind;
    Repository repo;
    const auto top = repo.path();
    // Walks one file through absent, untracked, staged, committed and modified, each state read
    // from the real repository after the step before it.
    EXPECT_EQ(PennoakRepoFile::gitState(top).kind, Kind::absent);
    linkTo("team").write(top, false);
    EXPECT_EQ(PennoakRepoFile::gitState(top).kind, Kind::untracked);
    repo.run("git add .pennoak/pennoak.json");
    EXPECT_EQ(PennoakRepoFile::gitState(top).kind, Kind::staged);
    repo.run("git commit -q -m link");
    EXPECT_EQ(PennoakRepoFile::gitState(top).kind, Kind::committed);
    linkTo("other").write(top, true);
    EXPECT_EQ(PennoakRepoFile::gitState(top).kind, Kind::modified);
    // Once the file is removed from the index and .pennoak/ is ignored, the state is ignored, and
    // canCommit is false for it.
    repo.run("git rm -q --cached .pennoak/pennoak.json && git commit -q -m drop && echo .pennoak/ > .gitignore");
    EXPECT_EQ(PennoakRepoFile::gitState(top).kind, Kind::ignored);
    EXPECT_FALSE(PennoakRepoFile::gitState(top).canCommit());
    // A .git folder that isn't a repository gives unknown, with a non-empty text kept in the
    // state.
    repo.run("rm -rf .git && mkdir .git");
    auto unknown = PennoakRepoFile::gitState(top);
    EXPECT_EQ(unknown.kind, Kind::unknown);
    EXPECT_FALSE(unknown.text.empty());

    struct Case {
        std::string porcelain;
        Kind kind;
    };
    const Case cases[] = {{"", Kind::committed},      {"\n\nM  x\n", Kind::staged}, {" M x\n", Kind::modified},
                          {"MM x\n", Kind::modified}, {"?? x\n", Kind::untracked},  {"!! x\n", Kind::ignored},
                          {"A\n", Kind::committed}};
    for (const auto& c : cases)
        EXPECT_EQ(PennoakRepoFile::gitStateFromPorcelain(c.porcelain).kind, c.kind) << c.porcelain;
}

TEST(PennoakRepoFileGit, AWriteRemovesWhatKilledWritesLeftButNothingGitTracks) {
    Repository repo;
    const auto top = repo.path();
    const auto folder = top / ".pennoak";
    fs::create_directories(folder);
    // A leftover with the temporary-file prefix that a commit took in; git tracks it, so the sweep
    // must keep it.
    TestSupport::leaveLeftover(folder, ".pennoak.json.tmp-Added0");  // taken in by a `git add -A`
    repo.run("git add -A && git commit -q -m added");
    // An untracked leftover like those a killed write leaves; this is the only one the write below
    // removes.
    TestSupport::leaveLeftover(folder, ".pennoak.json.tmp-Killed");
    // Same prefix, but written as ordinary content rather than by leaveLeftover, and it survives
    // the sweep, so the sweep goes by more than the name.
    TestSupport::writeFile(folder / ".pennoak.json.tmp-Own000", "the person's own");
    EXPECT_EQ(linkTo("team").write(top, false), (Write{Write::Kind::written, {}, {}, {}}));
    EXPECT_EQ(TestSupport::fileNames(folder),
              (std::vector<std::string>{".pennoak.json.tmp-Added0", ".pennoak.json.tmp-Own000", "pennoak.json"}));
}

// Git tracks the files of a folder .pennoak links to by their own path, never as ".pennoak/<name>",
// so it can't tell the sweep which of them it tracks there.
TEST(PennoakRepoFileGit, AWriteThroughALinkedPennoakFolderRemovesNothingThere) {
    Repository repo;
    const auto top = repo.path();
    const auto real = top / "real";
    fs::create_directories(real);
    // A relative link target, resolved from the folder holding .pennoak, points at "real" in the
    // repository top.
    fs::create_directory_symlink("real", top / ".pennoak");
    TestSupport::leaveLeftover(real, ".pennoak.json.tmp-ABCDEF");  // taken in by a `git add -A`
    repo.run("git add -A && git commit -q -m added");
    TestSupport::leaveLeftover(real, ".pennoak.json.tmp-Killed");
    // Nothing in the linked folder is removed, not even the untracked leftover; git status still
    // lists it under its real path next to the new file.
    EXPECT_EQ(linkTo("team").write(top, false), (Write{Write::Kind::written, {}, {}, {}}));
    EXPECT_EQ(TestSupport::fileNames(real),
              (std::vector<std::string>{".pennoak.json.tmp-ABCDEF", ".pennoak.json.tmp-Killed", "pennoak.json"}));
    EXPECT_EQ(repo.run("git status --porcelain --untracked-files=all"),
              "?? real/.pennoak.json.tmp-Killed\n?? real/pennoak.json\n");
}

TEST(PennoakRepoFileGit, GuessesTheCommitStyleFromRecentSubjects) {
    using Subjects = std::vector<std::string>;
    struct Case {
        Subjects subjects;
        bool conventional;
    };
    // A subject counts as conventional when a lower-case type, an optional scope in parentheses
    // right after it and an optional "!" are followed by a colon and a space. Two conventional
    // subjects out of three is enough, while one out of two isn't, and an empty list is never
    // conventional. Capitals, a space before the scope, an unclosed scope, no space after the
    // colon, no type, or no colon all fail.
    const Case cases[] = {
        {{}, false},
        {{"fix: a", "Update readme"}, false},
        {{"fix: a", "feat: b", "Update"}, true},
        {{"feat(ui)!: add", "fix: typo"}, true},
        {{"Fix: typo"}, false},
        {{"feat (ui): add"}, false},
        {{"wip:no space"}, false},
        {{"release 2"}, false},
        {{"feat(ui: x"}, false},
        {{": x"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PennoakRepoFile::usesConventionalCommits(c.subjects), c.conventional);

    Repository repo;
    // A repository with only its first commit gets the plain message.
    EXPECT_EQ(PennoakRepoFile::commitMessage(repo.path()), "Link this repo to its Pennoak board");
    repo.run("git commit -q --allow-empty -m 'feat: one' && git commit -q --allow-empty -m 'fix(x): two'");
    // recentSubjects lists newest first and includes the fixture's first commit "start". With two
    // conventional subjects of three, the message takes the "chore:" form.
    EXPECT_EQ(PennoakRepoFile::recentSubjects(repo.path()), (Subjects{"fix(x): two", "feat: one", "start"}));
    EXPECT_EQ(PennoakRepoFile::commitMessage(repo.path()), "chore: link this repo to its Pennoak board");
    TestSupport::TempDir outside;
    // Outside any repository the subjects are empty rather than an error.
    EXPECT_EQ(PennoakRepoFile::recentSubjects(outside.path()), Subjects{});
}

}

namespace {

TEST(PennoakRepoFileGit, TheCommitCommandCommitsOnlyTheLinkFileInBashAndZsh) {
    // Both shells run the produced line, since it must quote the path correctly in each of them.
    for (const std::string shell : {"/bin/bash", "/usr/bin/zsh"}) {
        TestSupport::TempDir dir;
        // Sets up a repository that already has another file staged, so the commit must leave that
        // file out.
        GitFixtures::sh(dir.path(), "mkdir plain && cd plain && git init -q -b main && git config user.name T"
                                    " && git config user.email t@example.com && git config commit.gpgsign false"
                                    " && git commit -q --allow-empty -m 'feat: start' && echo other > other"
                                    " && git add other");
        // The path holds an apostrophe, double quotes and a dollar sign; any expansion or broken
        // quote in the command would make it fail or commit the wrong thing.
        const auto top = dir / "it's a \"repo\" $HOME";
        fs::rename(dir / "plain", top);
        linkTo("team").write(top, false);
        auto state = PennoakRepoFile::gitState(top);
        // commitCommand gives a line only when the state it is handed allows a commit; the state
        // here is untracked.
        auto line = PennoakRepoFile::commitCommand(state, top, PennoakRepoFile::commitMessage(top));
        ASSERT_TRUE(line);
        TestSupport::writeFile(dir / "line", *line);
        // The line is read back from a file into -c, so the outer shell adds no quoting of its
        // own.
        auto run = TestSupport::shell(shell + " -c \"$(cat '" + (dir / "line").string() + "')\" >/dev/null 2>&1");
        EXPECT_EQ(run.status, 0) << shell << ": " << *line;
        EXPECT_EQ(Git::run({"log", "-1", "--format=%s"}, top), "chore: link this repo to its Pennoak board\n");
        EXPECT_EQ(Git::run({"show", "--name-only", "--format=", "HEAD"}, top), ".pennoak/pennoak.json\n");
        EXPECT_EQ(Git::run({"status", "--porcelain"}, top), "A  other\n");  // still staged, not committed
        // Once the link file is committed, the state no longer allows a commit, so no line is
        // given.
        EXPECT_EQ(PennoakRepoFile::commitCommand(PennoakRepoFile::gitState(top), top, "m"), std::nullopt);
    }
}

}
