/*
 * Builds the terms a person reads before an unattended build: five titled groups of sentences,
 * then the widenings and a closing line. `terms` hands full access to `fullTerms`. Otherwise it
 * works out whether the build pushes, and whether to GitHub, from `publishes` and the remote, then
 * chooses each group's sentences from those answers and `localServers`. Both paths go through
 * `assembled`, which fixes the order and titles of the groups, and `Terms::group` finds a group by
 * its kind.
 */
#include "QuillmarshCore/Unattended/UnattendedTerms.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Unattended/UnattendedFacts.h"

namespace Unattended {

namespace {

using Kind = Terms::Group::Kind;

// How many listening servers the terms name before counting the rest.
constexpr std::size_t namedListeners = 14;

// The protected branches for `base`, joined with commas for use inside a sentence.
std::string protectedText(const std::optional<std::string>& base) { return Text::joined(protectedList(base), ", "); }

std::string connectsLine(const std::vector<std::string>& listeners) {
    std::string line =
        "Connects to anything listening on this Mac, not only what it started: every port on localhost. The sandbox "
        "cannot narrow this to the build's own ports.";
    // With no listeners known, the line names none and ends without a list.
    if (listeners.empty()) return line;
    line += " Listening right now: " + Text::joined(listeners, ", ", namedListeners);
    if (listeners.size() > namedListeners)
        line += ", and " + std::to_string(listeners.size() - namedListeners) + " more";
    return line + ".";
}

using Lines = std::vector<std::string>;

// The five groups under their titles; only the last title differs between the two kinds of terms.
Terms assembled(Lines does, Lines held, Lines asks, Lines guarded, std::string_view outsideTitle, Lines outside,
                Lines widenings, std::string_view closing) {
    // The group order is always does, held, asks, guarded, outside; only the last title and the
    // closing come from the caller.
    return Terms{
        .groups = {{Kind::does, "What it does without asking", std::move(does)},
                   {Kind::held, "What holds it", std::move(held)},
                   {Kind::asks, "What still asks you", std::move(asks)},
                   {Kind::guarded, "Guards, not walls", std::move(guarded)},
                   {Kind::outside, std::string(outsideTitle), std::move(outside)}},
        .widenings = std::move(widenings),
        .takingOver = std::string(closing),
    };
}

}

// Scans the groups in order and returns the first one of that kind, or null when none matches.
const Terms::Group* Terms::group(Group::Kind kind) const {
    for (const auto& each : groups)
        if (each.kind == kind) return &each;
    return nullptr;
}

Terms terms(bool publishes, bool localServers, Access access, const std::optional<std::string>& base,
            const Remote& remote, const std::vector<std::string>& widenings,
            const std::vector<std::string>& listeners) {
    // Full access ignores `localServers`, the widenings and the listeners.
    if (access == Access::full) return fullTerms(publishes, base, remote);
    // A sandboxed push needs both publishing and a reachable remote, that is, a local folder or
    // GitHub. Publishing to another host gives false, and `held` then gets the sentence saying it
    // cannot push.
    bool pushes = publishes && remote.reachable();
    bool toGitHub = pushes && remote.kind == Remote::Kind::github;
    std::string branches = protectedText(base);

    std::vector<std::string> does{
        "Runs any shell command, without asking, inside Claude Code's sandbox.",
        "Creates, changes and deletes files in the log's worktree, and commits there.",
        "Writes to this repository's own .git folder, which every worktree shares: it can move or delete any local "
        "branch, not only its own. It cannot change the hooks or the config in it.",
        "Reaches " + Text::joined(hosts, ", ") + ", and no other host.",
        "Uses the pennoak tools, when your Claude Code has a server named pennoak for this repository.",
    };
    // Only a reachable remote comes here: GitHub, or else a folder on this Mac.
    if (pushes)
        does.push_back(toGitHub ? "Pushes the log's branch and opens the pull request, as you: it is given the GitHub "
                                  "login gh holds."
                                : "Pushes the log's branch to origin, which is a folder on this Mac that it may then "
                                  "write to. No GitHub login is involved.");
    // Local servers add two sentences, one about listening and one about connecting.
    if (localServers) {
        does.push_back("Starts servers: its commands can listen on any port of this Mac, on every network interface. "
                       "It is told to use 127.0.0.1 only; nothing enforces that, so a server it starts can be "
                       "reachable from your network.");
        does.push_back(connectsLine(listeners));
    }

    // The last sentence depends on `localServers`, explaining either the partial browser support
    // or why no server can run.
    std::vector<std::string> held{
        "Its commands cannot write anywhere else: not your home folder, not another project, not Quillmarsh's own "
        "files. macOS enforces this for every program a command starts.",
        "They cannot read your home folder or another volume: not ~/.ssh, not ~/.aws, not your Keychain files, not "
        "gh's configuration, not another project. Claude's own file tools are held to the worktree the same way. "
        "Your git identity (~/.gitconfig) is readable, and so is what any program can read outside your home folder: "
        "system files, Homebrew, /tmp.",
        "It cannot run a command outside the sandbox. Claude Code's way of asking for that is switched off, and a "
        "command that does not fit is refused, not put through another way.",
        "It starts with a cleaned environment: tokens and keys your shell profile exports are not passed on.",
        "The repository's own Claude Code settings (.claude/settings.json) are not loaded, so a hook there cannot run "
        "outside the sandbox.",
        localServers ? "Docker stays out of reach (its socket would hand over every file on this Mac), and a browser "
                       "does not start dependably: Playwright's Chromium only starts in its single-process mode, one "
                       "page at a time. A walkthrough that needs more, and any gate that needs a database in a "
                       "container, is recorded as not run."
                     : "It cannot listen on a port or reach one on this Mac, and Docker does not work in it. Gates "
                       "that need a server, a browser or a database are recorded as not run.",
    };
    // When nothing is pushed, the reason depends on whether the build publishes: an unreachable
    // origin, or no login at all.
    if (!pushes)
        held.push_back(publishes ? "It cannot push: this repository's origin is not on " +
                                       std::string(GitHubRepository::host) +
                                       ", the only place a sandboxed push can go. It commits, and writes the pull "
                                       "request's title and body for you to use."
                                 : "It has no GitHub login: gh and git push cannot sign in from inside the sandbox, so "
                                   "nothing is pushed and no pull request is opened. It commits, and writes the pull "
                                   "request's title and body for you to use.");

    std::vector<std::string> asks{
        "Anything else waits for you, and the terminal shows Needs you: your other connected tools (mail, calendar, "
        "deploys, whatever your Claude Code has), fetching a web page, changing Claude Code's own settings.",
        "A command whose shape Claude Code cannot read plainly (a heredoc holding quotes and braces, a variable set in "
        "front of the program, eval) stops for your yes too, though it would run inside the sandbox. The agent is "
        "told to avoid them.",
        "Claude Code's own first questions still come up: trusting the folder (its answer starts on No), a project's "
        "MCP servers.",
    };

    // Three cases: a push to GitHub warns about the login, a push to a folder warns about writing
    // it directly, and no push has only the pre-push hook to mention.
    std::vector<std::string> guarded;
    if (toGitHub) {
        guarded = {
            "With your GitHub login it can do on GitHub what you can, in every repository you can reach. The sandbox "
            "does not limit that.",
            "Quillmarsh refuses gh pr merge, forced pushes and --no-verify by the words of the command, and a pre-push "
            "hook refuses " +
                branches + ". These stop a mistake. The same thing written another way gets past them.",
            "Whatever it can read in the worktree, it can send to GitHub.",
        };
    } else if (pushes) {
        guarded = {"A pre-push hook refuses " + branches +
                   ", and Quillmarsh refuses forced pushes and --no-verify by the words of the command. These stop a "
                   "mistake. The same thing written another way gets past them, and it can write to the remote's "
                   "folder directly."};
    } else {
        guarded = {"A pre-push hook refuses " + branches +
                   ", and Quillmarsh refuses forced pushes and --no-verify by the words of the command. With no login "
                   "there is nothing to push to; these are there for the day there is."};
    }
    // Added in all three cases, since listening services are reachable whatever the remote.
    if (localServers)
        guarded.push_back("A service on this Mac that does what it is told without a password (a debugger port, a "
                          "notebook server, a database with no login) will do it for the agent too, outside the "
                          "sandbox. Being told to connect only to what it started is a guard, not a wall.");

    // These three sentences are the same for every sandboxed build.
    std::vector<std::string> outside{
        "A new worktree's setup commands (the harness's) run in the terminal first, outside the sandbox, as they do "
        "for Work on this.",
        "Your own Claude Code hooks, plugins and MCP servers run as they always do, from your own settings (your user "
        "settings, and your local settings for this repository). The sandbox covers the agent's shell commands, not "
        "them.",
        "What it wrote is still code: running it yourself afterwards (a gate, a dev server) is outside the sandbox.",
    };

    // The caller's widenings are carried through unchanged, and the group for what is not covered
    // is titled "Not covered".
    return assembled(std::move(does), std::move(held), std::move(asks), std::move(guarded), "Not covered",
                     std::move(outside), widenings, takingOver);
}

Terms fullTerms(bool publishes, const std::optional<std::string>& base, const Remote& remote) {
    // Without a sandbox any remote counts, including another host; only a missing origin means no
    // push.
    bool pushes = publishes && remote.kind != Remote::Kind::none;
    std::vector<std::string> does{
        "Runs any shell command, without asking, as you: no sandbox. Whatever you can do in a terminal on this Mac, "
        "it can.",
        "Starts what the build needs: dev servers on any port, Docker containers, a browser for the walkthrough, with "
        "screenshots and video.",
        "Reads and writes any file you can, and reaches any host. It is told to stay in the log's worktree and to "
        "touch nothing else of yours.",
        "Uses your own environment and logins as they are: what your shell exports, your SSH keys, gh, Docker, cloud "
        "command-line tools.",
        "Fetches web pages and searches the web without asking, and uses the pennoak tools.",
        "Loads the repository's own Claude Code settings (.claude/settings.json) with yours: its servers, skills and "
        "hooks run as they do when you start a session there by hand.",
        pushes ? std::string("Pushes the log's branch") +
                     (remote.kind == Remote::Kind::github ? " and opens the pull request, as you" : " to origin") +
                     ". It never merges."
               : "Stops at a commit and writes the pull request's title and body: that is what it is told. Nothing "
                 "stops a push, since git and gh are yours.",
    };
    // The protected branches are worked out from `base` here too, just as in the sandboxed terms.
    std::vector<std::string> held{
        "Nothing is merged. gh pr merge, and the same through gh api, are refused by Claude Code before they run; the "
        "pull request waits for you.",
        "A pre-push hook refuses " + protectedText(base) +
            ", and forced pushes and --no-verify are refused by the words of the command.",
        "Quillmarsh starts no more unattended builds at once than the number in Settings, so the machine is not "
        "buried.",
    };
    std::vector<std::string> asks{
        "Your other connected tools (mail, calendar, deploys, whatever your Claude Code has) still wait for you, "
        "unless a rule of yours already allows them, and the terminal shows Needs you.",
        "Claude Code's own first questions still come up: trusting the folder, a project's MCP servers.",
    };
    std::vector<std::string> guarded{
        "Everything under What holds it is a rule checked on the command's words, or an instruction. It stops a "
        "mistake. An agent that set out to get past it could, because it runs as you.",
        "A log is other people's writing, and so is a web page it reads. With full access, text that talks the agent "
        "into something reaches everything you can reach. Use this for boards and repositories whose authors you "
        "trust.",
        "Your shell's variables go with it. If your profile exports a production database URL or a deploy token, the "
        "build has it.",
    };
    std::vector<std::string> outside{
        "What it starts and does not stop (a container, a server) stays running after it ends. It is told to clean "
        "up; check Docker and the machine bar if a build was interrupted.",
    };
    // Full terms carry no widenings, since there is no sandbox for them to widen, and close with
    // `takingOverFull`.
    return assembled(std::move(does), std::move(held), std::move(asks), std::move(guarded), "Left to you",
                     std::move(outside), {}, takingOverFull);
}

}
