#pragma once
// Where a Claude Code cloud session stands, folded from whether its link is known, the logs handed
// to it (status and notes) and the pull request it opened; and when to look at it again and whether
// GitHub may be asked then. Pure: the current time is always an argument.
#include "PennoakCore/Models/ItemDetail.h"
#include "QuillmarshCore/Cloud/CloudPullRequest.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

struct CloudProgress {
    struct Standing {
        enum class Kind { starting, noWord, working, pullRequestOpen, merged, closed, logDone };
        Kind kind = Kind::starting;
        std::optional<PullRequest::CI> ci = std::nullopt;  // pullRequestOpen only

        static Standing of(Kind kind) { return {kind, std::nullopt}; }
        static Standing pullRequestOpen(PullRequest::CI ci) { return {Kind::pullRequestOpen, std::move(ci)}; }
        bool isFinal() const { return kind == Kind::merged || kind == Kind::closed || kind == Kind::logDone; }
        bool operator==(const Standing&) const = default;
    };

    struct Note {
        std::string text;
        Date at;
        std::string who;
        bool operator==(const Note&) const = default;
    };

    // One handed-over log as the service reports it.
    struct Log {
        std::string ref;
        std::optional<Pennoak::Status> status = std::nullopt;
        std::vector<Pennoak::Note> notes{};
        bool operator==(const Log&) const = default;
    };

    Standing standing;
    std::string sentence;
    std::string label;
    std::optional<Note> note = std::nullopt;
    std::optional<ListedPullRequest> pull = std::nullopt;
    bool waitingOnPerson = false;

    std::string status() const { return "Cloud · " + label; }
    bool hasNews() const {
        return standing.kind != Standing::Kind::starting && standing.kind != Standing::Kind::noWord;
    }

    static CloudProgress make(bool linkKnown, Date startedAt, const std::vector<Log>& logs,
                              const std::optional<ListedPullRequest>& pull, Date now);
    // The latest note with words in it written at or after `since`; the first of equal times.
    static std::optional<Note> latestNote(const std::vector<Log>& in, Date since);
    // With what the session's transcript shows: whether it waits for the person.
    CloudProgress withTranscript(bool waiting) const;
    // "just now", "5 min ago", "2 hr ago", "1 day ago", "3 days ago".
    static std::string ago(Date date, Date now);
    // "checks passing", "checks running, 2 of 5 done", "1 of 4 checks failing", "no checks yet".
    static std::string words(const PullRequest::CI& ci);

    bool operator==(const CloudProgress&) const = default;
};

// When a followed cloud session is looked at again: every 60 s until it is final, and GitHub
// every time unless it last answered with a lasting problem (then every 600 s) or a rate limit was
// seen in the last 600 s.
struct CloudProgressSchedule {
    static constexpr double interval = 60;

    std::optional<Date> lastChecked = std::nullopt;
    std::optional<PullRequestStatus> lastProblem = std::nullopt;
    std::optional<Date> githubChecked = std::nullopt;
    bool isFinal = false;

    bool isDue(Date at) const;
    bool asksGitHub(Date at, const std::optional<Date>& limitedAt) const;
    // `github` is absent when GitHub was not asked this time.
    void checked(const std::optional<GitHubCLI::CloudFound>& github, bool final, Date at);

    bool operator==(const CloudProgressSchedule&) const = default;
};
