/*
 * Tests the Sleeping helpers that put an agent pane to sleep and wake it again. The agent's state
 * decides the menu offer, the sleep step, and whether the next exit keystroke may be typed. Text
 * helpers phrase titles and ages. A file search looks for the session's transcript under each
 * configuration root, and its three-way answer picks the command line used on waking. The exit
 * sequence is driven by feeding each returned key back in as the last key typed, until the step
 * says done.
 */
#include "QuillmarshCore/Workbench/Sleeping.h"

#include "Platform/Uuid.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace TestSupport;
using Phase = AgentState::Phase;
using Reason = AgentEvent::WaitReason;
using Sleeping::ExitKey;
using Sleeping::ExitStep;
using Sleeping::Found;
using Sleeping::Offer;
using SleepStep = Sleeping::Step;

// The same id twice: once upper case, once as a lower-case .jsonl file name. The search must
// therefore match across case.
const std::string session = "0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0";
const std::string sessionFile = "0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1f0.jsonl";

// heard defaults to true; only the starting-phase rows vary it.
AgentState state(Phase phase, bool heard = true) { return AgentState(phase, Date{}, std::nullopt, heard); }

// With no state, while working, while starting unheard, or while waiting for any reason but idle,
// the offer is to sleep when finished. A finished round, an idle wait or a heard start allow
// sleeping now and let the exit keys continue. An ended agent is offered sleep, but its step is
// alreadyEnded and its keys do not go on.
TEST(Sleeping, TheAgentsStateDecidesTheOfferTheStepAndWhetherTheKeysGoOn) {
    struct Case {
        std::optional<AgentState> state;
        Offer offer;
        SleepStep step;
        bool goesOn;  // whether a running exit sequence may type its next key
    };
    const Case cases[] = {
        {std::nullopt, Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::starting(), true), Offer::sleep, SleepStep::exitNow, true},
        {state(Phase::starting(), false), Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::working()), Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::roundDone()), Offer::sleep, SleepStep::exitNow, true},
        {state(Phase::waitingOnPerson(Reason::idle)), Offer::sleep, SleepStep::exitNow, true},
        {state(Phase::waitingOnPerson(Reason::permission)), Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::waitingOnPerson(Reason::question)), Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::waitingOnPerson(Reason::error)), Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::waitingOnPerson(Reason::unspecified)), Offer::sleepWhenFinished, SleepStep::whenFinished, false},
        {state(Phase::ended()), Offer::sleep, SleepStep::alreadyEnded, false},
    };
    for (const auto& c : cases) {
        std::string name = c.state ? std::string(c.state->phase.name()) : "no state";
        // With the second flag set the offer is cancel whatever the state. With the first flag
        // false as well, there is no offer at all.
        EXPECT_EQ(Sleeping::offer(true, false, c.state), c.offer) << name;
        EXPECT_EQ(Sleeping::offer(true, true, c.state), Offer::cancel) << name;
        EXPECT_EQ(Sleeping::offer(false, true, c.state), std::nullopt) << name;
        EXPECT_EQ(Sleeping::step(c.state), c.step) << name;
        // After the first key, the next one is the exit line only in the states that let keys go
        // on; in every other state the sequence gives up.
        EXPECT_EQ(Sleeping::exitStep(ExitKey::clear, false, c.state),
                  c.goesOn ? ExitStep::type(ExitKey::exitLine) : ExitStep::giveUp())
            << name;
        // The last key typed was the carriage return: done, whatever the state.
        EXPECT_EQ(Sleeping::exitStep(ExitKey::enter, true, c.state), ExitStep::done()) << name;
    }
    EXPECT_EQ(Sleeping::title(Offer::sleepWhenFinished), "Sleep when it finishes");
    EXPECT_EQ(Sleeping::help(Offer::cancel), "Keeps Claude running when this turn ends.");
    EXPECT_EQ(Sleeping::help(Offer::sleep), Sleeping::sleepHelp);
}

// Starts with no key typed, appends each step's key and feeds it back as last. The ASSERT stops
// the test if any step is not a type, because a give-up would otherwise repeat forever with the
// same arguments.
TEST(Sleeping, TheExitSequenceTypesThreeKeysAndGivesUpOnAKeystroke) {
    AgentState idle = state(Phase::waitingOnPerson(Reason::idle));
    std::string typed;
    std::optional<ExitKey> last;
    for (ExitStep next = Sleeping::exitStep(last, false, idle); next != ExitStep::done();
         next = Sleeping::exitStep(last, false, idle)) {
        ASSERT_EQ(next.kind, ExitStep::Kind::type);
        typed += Sleeping::text(next.key);
        last = next.key;
    }
    // The texts of clear, exitLine and enter, concatenated in that order.
    EXPECT_EQ(typed, "\x03/exit\r");

    // Nothing typed yet: the person's keys do not count.
    EXPECT_EQ(Sleeping::exitStep(std::nullopt, true, idle), ExitStep::type(ExitKey::clear));
    // Once a key has gone out, a keystroke from the person gives up. So does an agent that has
    // gone back to working.
    EXPECT_EQ(Sleeping::exitStep(ExitKey::clear, true, idle), ExitStep::giveUp());
    EXPECT_EQ(Sleeping::exitStep(ExitKey::exitLine, true, idle), ExitStep::giveUp());
    EXPECT_EQ(Sleeping::exitStep(ExitKey::exitLine, false, state(Phase::working())), ExitStep::giveUp());
}

// canSleep needs all four: an agent pane (not unattended or shell), a session, a running pane, and
// one not already asleep. Each failing row breaks exactly one of these.
TEST(Sleeping, OnlyARunningAgentPaneWithASessionCanSleep) {
    struct Case {
        Pane::Kind kind;
        std::optional<std::string> session;
        bool running, asleep, result;
    };
    const Case cases[] = {
        {Pane::Kind::agent, session, true, false, true},       {Pane::Kind::agent, std::nullopt, true, false, false},
        {Pane::Kind::agent, session, false, false, false},     {Pane::Kind::agent, session, true, true, false},
        {Pane::Kind::unattended, session, true, false, false}, {Pane::Kind::shell, session, true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sleeping::canSleep(c.kind, c.session, c.running, c.asleep), c.result) << int(c.kind);
}

TEST(Sleeping, TextsOfASleepingPane) {
    // A leading marker symbol and surrounding spaces are stripped. Titles that carry no topic give
    // nullopt, including the bare program name in the two exact forms shown. Other casings, and a
    // title starting with a non-ASCII letter, are kept whole as topics.
    const std::pair<std::optional<std::string>, std::optional<std::string>> titles[] = {
        {std::nullopt, std::nullopt},
        {"\u2733 \u00B7 ", std::nullopt},
        {"\u2733 Fix the login form ", "Fix the login form"},
        {"\u2810 3 failing tests", "3 failing tests"},
        {"Claude Code", std::nullopt},
        {"\u2733 claude", std::nullopt},
        {"claude code", "claude code"},
        {"CLAUDE", "CLAUDE"},
        {"\u00C9tude", "\u00C9tude"},
    };
    for (const auto& [title, topic] : titles) EXPECT_EQ(Sleeping::sessionTitle(title), topic) << title.value_or("none");

    // A fixed instant keeps every age deterministic.
    const Date now{std::chrono::seconds(1750000000)};
    // Ages are floored to whole units: 119 s is 1 minute and 86399 s is 23 hours. The singular is
    // used for exactly one, and a time in the future (−500 s) reads as just now.
    const std::pair<std::int64_t, std::string> ages[] = {
        {59, "just now"},         {60, "1 minute ago"},      {119, "1 minute ago"},
        {3599, "59 minutes ago"}, {3600, "1 hour ago"},      {86399, "23 hours ago"},
        {86400, "1 day ago"},     {3 * 86400, "3 days ago"}, {-500, "just now"},
    };
    for (const auto& [seconds, phrase] : ages)
        EXPECT_EQ(Sleeping::agoPhrase(now - std::chrono::seconds(seconds), now), phrase) << seconds;
    // Cut toward zero: 59.9 seconds are 59.
    EXPECT_EQ(Sleeping::agoPhrase(now - std::chrono::milliseconds(59999), now), "just now");

    // 120 s reads as 2 minutes. The place is added only when it is present and non-empty.
    EXPECT_EQ(Sleeping::wentToSleep(now - std::chrono::seconds(120), now, "web"),
              "Went to sleep 2 minutes ago in web.");
    EXPECT_EQ(Sleeping::wentToSleep(now, now, ""), "Went to sleep just now.");
    EXPECT_EQ(Sleeping::wentToSleep(now, now, std::nullopt), "Went to sleep just now.");
    EXPECT_EQ(Sleeping::isAsleep("KEP-12"), "KEP-12 is asleep");
}

TEST(Sleeping, WakeLineByWhatTheSearchFound) {
    using Sleeping::WakeLine;
    // A found transcript always resumes. Otherwise a set flag gives sameSession. With the flag
    // clear, a known absence cannot resume, while an unknown answer still tries to resume.
    EXPECT_EQ(Sleeping::wakeLine(Found::yes, false), WakeLine::resume);
    EXPECT_EQ(Sleeping::wakeLine(Found::yes, true), WakeLine::resume);
    EXPECT_EQ(Sleeping::wakeLine(Found::no, true), WakeLine::sameSession);
    EXPECT_EQ(Sleeping::wakeLine(Found::no, false), WakeLine::cannotResume);
    EXPECT_EQ(Sleeping::wakeLine(Found::unknown, true), WakeLine::sameSession);
    EXPECT_EQ(Sleeping::wakeLine(Found::unknown, false), WakeLine::resume);
}

TEST(Sleeping, ConfigurationRootsInOrderEachOnce) {
    const fs::path home = "/home/ada";
    using Roots = std::vector<fs::path>;
    // The environment's folder comes first, with ~ expanded against home, then the shell's folder,
    // then the default under home. Each is normalised, and later duplicates are dropped. An empty
    // variable is ignored. In the third case the shell's folder normalises to the environment's
    // and appears once. In the fourth it normalises to the default, which then appears only once.
    EXPECT_EQ(Sleeping::configRoots({}, std::nullopt, home), Roots{"/home/ada/.claude"});
    EXPECT_EQ(Sleeping::configRoots({{"CLAUDE_CONFIG_DIR", ""}}, std::nullopt, home), Roots{"/home/ada/.claude"});
    EXPECT_EQ(Sleeping::configRoots({{"CLAUDE_CONFIG_DIR", "~/alt"}}, fs::path("/home/ada/./alt/"), home),
              (Roots{"/home/ada/alt", "/home/ada/.claude"}));
    EXPECT_EQ(Sleeping::configRoots({{"CLAUDE_CONFIG_DIR", "/etc/claude"}, {"OTHER", "x"}},
                                    fs::path("/home/ada/shell/../.claude"), home),
              (Roots{"/etc/claude", "/home/ada/.claude"}));
    EXPECT_EQ(Sleeping::configRoots({{"CLAUDE_CONFIG_DIR", "~"}}, fs::path("/opt/c"), home),
              (Roots{"/home/ada", "/opt/c", "/home/ada/.claude"}));
}

// A home folder with Claude Code's default configuration folder, and another one for the shell.
struct Homes {
    // The paths are declared after dir so that their initialisers can use the directory it owns.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path shell = dir / "shell-config";

    // Writes a minimal transcript at config/projects/entry/file, by default the session's own
    // file, creating the folders first.
    void conversation(const fs::path& config, const std::string& entry, const std::string& file = sessionFile) {
        fs::create_directories(config / "projects" / entry);
        writeFile(config / "projects" / entry / file, "{}\n");
    }
};

TEST(Sleeping, ConversationSearchFindsTheFileInAnyProjectFolder) {
    using Sleeping::WakeLine;
    // In these cases yes means the file sits in an entry under some root's projects folder. No
    // comes only when the shell's folder is given, a projects folder exists, and nothing matches.
    // No projects folder anywhere, an unknown shell folder, or a root that is a file gives
    // unknown.
    struct Case {
        const char* name;
        std::function<void(Homes&)> prepare;
        Sleeping::Environment environment;
        bool shellConfig;
        Found found;
    };
    const Case cases[] = {
        {"in an entry of projects",
         [](Homes& h) { h.conversation(h.home / ".claude", "-src-web"); },
         {},
         false,
         Found::yes},
        {"in the shell's folder",
         [](Homes& h) {
             // The default root holds only another file. The match is in the shell's hidden entry,
             // so entries whose names start with a dot are searched too.
             h.conversation(h.home / ".claude", "-src-web", "other.jsonl");
             h.conversation(h.shell, ".hidden");
         },
         {},
         true,
         Found::yes},
        {"in the environment's folder",
         [](Homes& h) { h.conversation(h.home / "alt", "x"); },
         {{"CLAUDE_CONFIG_DIR", "~/alt"}},
         false,
         Found::yes},
        {"no projects folder anywhere", [](Homes&) {}, {}, true, Found::unknown},
        {"none found, shell's folder known",
         [](Homes& h) {
             h.conversation(h.home / ".claude", "x", "other.jsonl");
             fs::create_directories(h.shell / "projects");
         },
         {},
         true,
         Found::no},
        {"none found, shell's folder not known",
         [](Homes& h) { h.conversation(h.home / ".claude", "x", "o.jsonl"); },
         {},
         false,
         Found::unknown},
        {"right inside projects is not inside an entry",
         [](Homes& h) {
             // A transcript lying directly in projects, not in an entry, does not count.
             fs::create_directories(h.shell / "projects");
             fs::create_directories(h.home / ".claude/projects");
             writeFile(h.home / ".claude/projects" / sessionFile, "{}\n");
         },
         {},
         true,
         Found::no},
        {"one folder unreadable as a file",
         [](Homes& h) {
             fs::create_directories(h.home / ".claude/projects/x");
             // The shell's folder is a regular file, so the search cannot tell and answers
             // unknown.
             writeFile(h.shell, "not a folder");
         },
         {},
         true,
         Found::unknown},
    };
    for (const auto& c : cases) {
        Homes homes;
        fs::create_directories(homes.home);
        c.prepare(homes);
        std::optional<fs::path> shell = c.shellConfig ? std::optional(homes.shell) : std::nullopt;
        Found found = Sleeping::conversationKept(session, c.environment, shell, homes.home);
        EXPECT_EQ(found, c.found) << c.name;
        // The same session written in lower case is the same file.
        EXPECT_EQ(Sleeping::conversationKept(*Uuid::lowercased(session), c.environment, shell, homes.home), c.found)
            << c.name;
    }

    // What the wake does with it.
    Homes homes;
    // Nothing was created, so the search answers unknown and the flag alone decides: set gives
    // sameSession, clear gives resume.
    EXPECT_EQ(Sleeping::wakeLine(Sleeping::conversationKept(session, {}, std::nullopt, homes.home), true),
              WakeLine::sameSession);
    EXPECT_EQ(Sleeping::wakeLine(Sleeping::conversationKept(session, {}, std::nullopt, homes.home), false),
              WakeLine::resume);
    // Now the shell's projects folder exists and no transcript matches, so the answer is no and
    // the wake cannot resume.
    homes.conversation(homes.home / ".claude", "x", "other.jsonl");
    fs::create_directories(homes.shell / "projects");
    EXPECT_EQ(Sleeping::wakeLine(Sleeping::conversationKept(session, {}, homes.shell, homes.home), false),
              WakeLine::cannotResume);
    // With no roots to search, the answer is unknown rather than no.
    EXPECT_EQ(Sleeping::transcriptExists(session, std::vector<fs::path>{}), Found::unknown);
}

TEST(Sleeping, ATextThatIsNoUuidNamesNoFile) {
    Homes homes;
    fs::path config = homes.home / ".claude";
    fs::create_directories(config / "projects/x");
    writeFile(config / "outside.jsonl", "{}");  // where "../../outside" would lead from an entry
    // An id that is not a UUID never becomes a path, so a path-like text and an empty text both
    // give no even though outside.jsonl exists.
    EXPECT_EQ(Sleeping::transcriptExists("../../outside", config), Found::no);
    EXPECT_EQ(Sleeping::transcriptExists("", config), Found::no);
}

// Run as nobody (the tests run as root, who can read any folder): the search's answer for the
// folder named by QM_SLEEP_CONFIG, printed for the test that started it.
TEST(Sleeping, AnUnreadableProjectsFolderAnswersUnknownNeverNo) {
    // Child mode: the variable marks this run as the unprivileged child. It prints one answer line
    // and leaves through _Exit, so no test report or teardown follows it.
    if (const char* config = std::getenv("QM_SLEEP_CONFIG")) {
        Found found = Sleeping::transcriptExists(session, fs::path(config));
        std::printf("\nanswer=%s\n", found == Found::yes ? "yes" : found == Found::no ? "no" : "unknown");
        std::fflush(stdout);
        std::_Exit(0);
    }
    // Switching to another user needs root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the search as nobody";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The child reruns this same binary, found through /proc, filtered to this one test.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    auto asNobody = [&](const fs::path& config) {
        // setpriv drops the user, the group and the supplementary groups before running the child.
        // grep keeps only the answer line, so the output is that line with its newline, or empty.
        ShellResult result = shell("QM_SLEEP_CONFIG='" + config.string() +
                                   "' setpriv --reuid=65534 --regid=65534 --clear-groups '" + self.string() +
                                   "' --gtest_filter=Sleeping.AnUnreadableProjectsFolderAnswersUnknownNeverNo "
                                   "2>/dev/null | grep '^answer='");
        return result.output;
    };
    // Root's own folder, closed to others: nobody cannot list it.
    fs::create_directories(dir / "closed/projects/x");
    // The transcript really is there. Only the 0700 mode on projects, owned by root, keeps the
    // child from listing it.
    writeFile(dir / "closed/projects/x" / sessionFile, "{}");
    ::chmod((dir / "closed").c_str(), 0755);
    ::chmod((dir / "closed/projects").c_str(), 0700);
    // An open folder without the file: nobody can list it and answers no.
    fs::create_directories(dir / "open/projects/x");
    // Every level is 0755 and there is no transcript, so the child can list it and must answer no.
    fs::permissions(dir / "open", fs::perms(0755));
    fs::permissions(dir / "open/projects", fs::perms(0755));
    fs::permissions(dir / "open/projects/x", fs::perms(0755));

    EXPECT_EQ(asNobody(dir / "closed"), "answer=unknown\n");
    EXPECT_EQ(asNobody(dir / "open"), "answer=no\n");
    // Read as root, the same folder finds the file, so the child's unknown came from permissions
    // alone.
    EXPECT_EQ(Sleeping::transcriptExists(session, dir / "closed"), Found::yes);  // root reads it
}

}
