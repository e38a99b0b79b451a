/*
 * Turns the runner's settings and the board's repositories into a way of starting in the cloud,
 * and words it for the chooser. read checks the reasons for a plain session first. Only when all
 * three pass does it ask the forecast where the run is built. title and line then word whichever
 * result was kept, and asks separately decides whether the start needs a question first.
 */
#include "QuillmarshCore/Cloud/CloudStart.h"

#include "PennoakCore/Runs/RunGroup.h"
#include "QuillmarshCore/Launch/CloudSession.h"

namespace {

const std::string& githubNote() {
    // Built once on first use because it joins the web host into the text; the static outlives
    // every caller holding the reference.
    static const std::string note =
        "It needs GitHub connected on " + std::string(CloudSession::webHost) + ", which this Mac can't check.";
    return note;
}

constexpr std::string_view returnNote =
    "It comes back to the Tollgrave list for your review, and nothing is merged without you.";

std::string runLine(const RunBackendForecast& forecast) {
    // A reason is only worded when the run is built on this Mac. A cloud forecast, or one on this
    // Mac with no reason, gets the cloud sentence below.
    if (forecast.kind == RunBackendForecast::Kind::thisMac && forecast.reason) {
        const auto& reason = *forecast.reason;
        if (reason.kind == RunBackendForecast::Reason::Kind::notOnCloudList)
            return reason.repo +
                   " isn't one of this Mac's cloud repositories, so this Mac's runner builds the run here, not in the "
                   "cloud. " +
                   std::string(returnNote);
        // Every reason kind other than notOnCloudList is worded as a board of several
        // repositories, using reason.count.
        return "This board has " + std::to_string(reason.count) +
               " repositories, and a run over more than one is built on this Mac by its runner, not in the cloud. "
               "You pick the repositories next. " +
               std::string(returnNote);
    }
    return "Tollgrave builds it in a Claude Code cloud session, started by this Mac's runner. " +
           std::string(returnNote);
}

std::string plainLineOf(CloudStart::Plain why) {
    switch (why) {
    case CloudStart::Plain::runnerOff:
        return "A plain Claude Code cloud session with the log's brief. It shows what it is doing in the log's panel "
               "here, and has no review. Switching on “Run Tollgrave on this Mac” in Settings makes this an "
               "Tollgrave run you review. " +
               githubNote();
    case CloudStart::Plain::runnerNotRunning:
        return "A plain Claude Code cloud session with the log's brief. It shows what it is doing in the log's panel "
               "here, and has no review. “Run Tollgrave on this Mac” is on, but its runner isn't running just now, "
               "so this is no Tollgrave run. " +
               githubNote();
    case CloudStart::Plain::noTollgrave:
        // This case leaves the switch for the sentence below, which names the account's default
        // environment instead of the setting.
        break;
    }
    return "A plain Claude Code cloud session with the log's brief, in your account's default environment. It shows "
           "what it is doing in the log's panel here, and has no review. " +
           githubNote();
}

}

CloudStart CloudStart::read(bool tollgrave, bool runnerOn, bool runnerRunning, const std::vector<std::string>& repos,
                            const std::vector<std::string>& cloudRepos) {
    // The order sets which reason shows: a missing runner tool wins over the setting, and the
    // setting wins over whether the runner runs.
    if (!tollgrave) return plain(Plain::noTollgrave);
    if (!runnerOn) return plain(Plain::runnerOff);
    if (!runnerRunning) return plain(Plain::runnerNotRunning);
    return run(RunBackendForecast::forecast(repos, cloudRepos, true));
}

std::string CloudStart::title() const {
    // Only a run built on this Mac changes the title. Every plain start and every cloud run reads
    // "In the cloud".
    if (auto forecast = std::get_if<RunBackendForecast>(&value);
        forecast && forecast->kind == RunBackendForecast::Kind::thisMac)
        return "With Tollgrave, on this Mac";
    return "In the cloud";
}

std::string CloudStart::line() const {
    if (auto forecast = std::get_if<RunBackendForecast>(&value)) return runLine(*forecast);
    // With the forecast ruled out, Plain is the variant's only other alternative, so std::get
    // finds it.
    return plainLineOf(std::get<Plain>(value));
}

const std::string& CloudStart::plainLine() {
    static const std::string line =
        "A Claude Code cloud session with the log's brief and no Tollgrave run. It shows what it is doing in the log's "
        "panel here, has no review, and isn't in the Tollgrave list. " +
        githubNote();
    return line;
}

bool CloudStart::asks(const std::optional<Pennoak::LinkedPreview>& preview, const std::vector<std::string>& repos,
                      const RunBackendForecast& forecast) {
    // Any one condition is enough, and a missing preview alone makes the start ask.
    return !preview || preview->hint || !preview->linked.empty() || repos.size() > 1 || forecast.notice();
}
