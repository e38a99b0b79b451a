/*
 * Checks how Remote turns an origin's text into one of four kinds, and how Offer decides whether
 * unattended builds are offered. Remote::classify takes raw remote text plus the repository folder
 * that relative paths resolve against, while Remote::read asks a real repository for origin's push
 * address. Offer::read weighs the agent command and the project's agent before it looks at the
 * committed harness. Each Offer carries the sentence reason() returns, or nullopt when nothing
 * stands in the way.
 */
#include "QuillmarshCore/Unattended/UnattendedOffer.h"
#include "QuillmarshCore/Unattended/UnattendedRemote.h"

#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

namespace {

using GitFixtures::Repository;
using Unattended::Offer;
using Unattended::Remote;

TEST(UnattendedRemote, ClassifiesRemoteTexts) {
    struct Case {
        std::string remote;
        Remote expected;
    } cases[] = {
        {"git@github.com:o/r.git", Remote::github()},
        {"git@github.com:o/r.git\n", Remote::github()},
        {"https://u@GITHUB.COM:443/o/r", Remote::github()},
        {"ssh://git@github.com/o/r", Remote::github()},
        {"HTTPS://x.github.com/o/r", Remote::other("x.github.com")},
        {"https://github.com.evil.example/o/r", Remote::other("github.com.evil.example")},
        {"https://GitLab.Example.COM/o/r.git", Remote::other("gitlab.example.com")},
        {"r.git", Remote::other("r.git")},
        {"file:///srv/git/../repos/r.git", Remote::local("/srv/repos/r.git")},
        {"/srv/./r.git/", Remote::local("/srv/r.git")},
        {"../r.git", Remote::local("/work/r.git")},
        {"./up/../r.git", Remote::local("/work/repo/r.git")},
        {"  \n", Remote::none()},
    };
    for (const auto& c : cases) EXPECT_EQ(Remote::classify(c.remote, "/work/repo"), c.expected) << c.remote;

    // Only GitHub and a local folder count as reachable; another host, or no origin at all, has
    // nowhere a build can push.
    EXPECT_TRUE(Remote::github().reachable());
    EXPECT_TRUE(Remote::local("/x").reachable());
    EXPECT_FALSE(Remote::other("gitlab.com").reachable());
    EXPECT_FALSE(Remote::none().reachable());
}

TEST(UnattendedRemote, ReadsTheOriginsPushAddress) {
    Repository repository;
    // A repository without origin, and a folder that does not exist, both read as none rather than
    // failing.
    EXPECT_EQ(Remote::read(repository.path()), Remote::none());
    EXPECT_EQ(Remote::read(repository.dir().path() / "nowhere"), Remote::none());

    repository.addBareOrigin();
    // The bare origin made beside the repository reads as a local remote at its absolute path.
    EXPECT_EQ(Remote::read(repository.path()), Remote::local((repository.dir().path() / "origin.git").string()));

    // The push address, not the fetch address, is where a build's push goes.
    repository.run("git remote set-url --push origin git@github.com:o/r.git");
    EXPECT_EQ(Remote::read(repository.path()), Remote::github());
}

// Commits the harness so it is on main, the branch the unreadable reason names; only the working
// tree is written before the commit.
void commitHarness(const Repository& repository, const std::string& yaml) {
    repository.write(".pennoak/harness/harness.yaml", yaml);
    repository.run("git add -A && git commit -q -m harness");
}

TEST(UnattendedOffer, DecidesFromTheAgentThenTheHarness) {
    Repository with, without, broken;
    commitHarness(with, "project: x\n");
    // The broken harness declares version 3 on its second line, which the unreadable reason quotes
    // along with the file and branch.
    commitHarness(broken, "project: x\nversion: 3\n");
    TestSupport::TempDir plain;

    // A command whose program is claude, even quoted with a full path or followed by flags, is
    // accepted. A project agent given as a CLI does not change that answer here, while one given
    // as its own command, further down, does.
    EXPECT_EQ(Offer::read(with.path(), "claude --model opus", std::nullopt), Offer::of(Offer::Kind::available));
    EXPECT_EQ(Offer::read(with.path(), "'/opt/bin/claude'", ProjectAgent::cli(AgentCLI::codex)),
              Offer::of(Offer::Kind::available));
    // Without a harness, a repository and a plain folder that is no repository both give
    // noHarness.
    EXPECT_EQ(Offer::read(without.path(), "claude", std::nullopt), Offer::of(Offer::Kind::noHarness));
    EXPECT_EQ(Offer::read(plain.path(), "claude", std::nullopt), Offer::of(Offer::Kind::noHarness));

    auto unreadable = Offer::read(broken.path(), "claude", std::nullopt);
    ASSERT_EQ(unreadable.kind, Offer::Kind::unreadable);
    EXPECT_EQ(unreadable.reason(),
              "No unattended builds here until the harness can be read. .pennoak/harness/harness.yaml on main, line 2: "
              "version 3 isn't understood by this Quillmarsh, which reads version 1.");

    // The agent decides before git runs: a folder that is no repository still gets the agent's answer.
    auto codex = Offer::read(plain.path(), "codex", std::nullopt);
    EXPECT_EQ(codex, Offer::projectRuns(ProjectAgent::cli(AgentCLI::codex)));
    EXPECT_EQ(codex.reason(), "Unattended builds use Claude Code. This project runs Codex.");
    EXPECT_EQ(Offer::read(plain.path(), "gemini -i", std::nullopt).reason(),
              "Unattended builds use Claude Code. This project runs Gemini CLI.");
    auto own = Offer::read(with.path(), "claude", ProjectAgent::command("make agent"));
    EXPECT_EQ(own, Offer::projectRuns(ProjectAgent::command("make agent")));
    EXPECT_EQ(own.reason(), "Unattended builds use Claude Code. This project runs its own command.");
    // projectRuns keeps which agent the project uses, so two own commands with different text
    // compare unequal.
    EXPECT_NE(own, Offer::projectRuns(ProjectAgent::command("make other")));

    // An empty agent command names no agent, so the offer asks for needsClaudeCode.
    auto none = Offer::read(with.path(), "", std::nullopt);
    EXPECT_EQ(none, Offer::of(Offer::Kind::needsClaudeCode));
    EXPECT_EQ(none.reason(), "Unattended builds need Claude Code: its settings are what pre-approve and hold them.");
    EXPECT_EQ(Offer::of(Offer::Kind::noHarness).reason(),
              "No unattended builds here: this repository has no agent harness (.pennoak/harness/). The harness is "
              "what tells an agent working alone this repository's rules.");
    // A project that runs the claude CLI gets no reason, the same as an available offer.
    EXPECT_EQ(Offer::projectRuns(ProjectAgent::cli(AgentCLI::claude)).reason(), std::nullopt);
    EXPECT_EQ(Offer::of(Offer::Kind::available).reason(), std::nullopt);
}

}
