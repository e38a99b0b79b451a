/*
 * Follows a run folder as a live terminal view. Each `poll` reads the runner's state file, then
 * reads only the bytes added since the last poll to the timeline, setup and per-agent transcript
 * logs under "run", and returns the new styled lines. Per-file offsets in `offsets_` make each
 * complete line come out once, unless a file shrinks and is read again. `opened_` keeps
 * transcripts in the order they were found. The first poll adds a header. A quiet poll after the
 * run stops being active adds an ending once, and a later return to an active state announces the
 * new round.
 */
#include "QuillmarshCore/Unattended/RunWatch/RunFollower.h"

#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Platform/Iso8601.h"
#include "Platform/Text.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>

namespace {

constexpr const char* waitingText = "waiting for the runner's files";
constexpr const char* localText = "building on this Mac";
constexpr const char* cloudText = "built in the cloud: only the runner's own lines are here";
constexpr const char* noteText =
    "A viewer: it reads the runner's files. Typing here does nothing to the run, and closing it leaves the run alone.";
constexpr const char* closingNote = "  Nothing more will appear here unless the run comes back for another round. "
                                    "Closing this terminal changes nothing.";
constexpr const char* marker = "\u25b8 ";

// The folder as written, less any trailing "/" (the root stays "/").
std::filesystem::path withoutTrailingSeparator(std::filesystem::path folder) {
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

void append(std::vector<std::string>& to, std::vector<std::string> lines) {
    for (auto& line : lines) to.push_back(std::move(line));
}

void removeAll(std::string& text, std::string_view piece) {
    // Without this guard an empty piece would be found at the same place forever, since erasing
    // nothing never moves the search.
    if (piece.empty()) return;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
}

}

// The zone is cloned, so the follower owns its own copy and does not depend on the caller's object
// living on.
RunFollower::RunFollower(std::filesystem::path folder, RunTranscript::Style style, const icu::TimeZone& zone)
    : folder_(withoutTrailingSeparator(std::move(folder))), style_(style), zone_(zone.clone()) {}

std::vector<std::string> RunFollower::poll() {
    // Taken before `started_` is set, so the header and the trimming of the setup backlog happen
    // only on the first poll.
    bool wasStarted = started_;
    // A missing or unparsable state file keeps the previous `state_`. `seenState_` records that
    // some state was parsed at least once.
    if (auto bytes = RunWatch::stateBytes(folder_))
        if (auto read = RunWatch::State::fromData(*bytes)) {
            state_ = std::move(*read);
            seenState_ = true;
        }

    std::vector<std::string> out;
    if (!wasStarted) {
        started_ = true;
        append(out, header());
    }

    std::vector<std::string> body;
    // Transcripts opened earlier are read first, in the order they were opened. Next come the
    // timeline and setup lines. Last come transcripts new to this poll, each under a blank line
    // and a title, with their whole content so far.
    for (const auto& name : std::vector<std::string>(opened_)) append(body, transcript(name));
    append(body, timeline());
    append(body, setup(!wasStarted));
    for (const auto& name : transcripts()) {
        if (std::find(opened_.begin(), opened_.end(), name) != opened_.end()) continue;
        opened_.push_back(name);
        body.emplace_back();
        body.push_back(titleLine(title(name)));
        append(body, transcript(name));
    }

    std::error_code error;
    // The `error_code` form means a failed check counts as "not there" instead of throwing.
    bool exists = std::filesystem::exists(RunWatch::stateFile(folder_), error);
    bool active = exists && state_ && state_->isActive();
    // A run that had ended but is active again gets a "building again" title with its round, ahead
    // of this poll's body.
    if (finished_ && active) {
        finished_ = false;
        out.emplace_back();
        out.push_back(titleLine("the run is building again \u00b7 round " + std::to_string(state_->round())));
    }
    bool quiet = body.empty();
    append(out, std::move(body));
    // The ending needs a poll with no new lines while the run is inactive. If the state file still
    // exists, a state must also have been read once, so a folder whose state was never readable
    // keeps waiting. If the file is gone, the ending says so.
    if (!finished_ && !active && quiet && (!exists || seenState_)) {
        finished_ = true;
        append(out, ending(!exists));
    }
    return out;
}

std::vector<std::string> RunFollower::header() const {
    // With no state read yet, the header says it is waiting. Otherwise it names local or cloud
    // building from the state.
    const char* where = !state_ ? waitingText : state_->isLocal() ? localText : cloudText;
    std::vector<std::string> lines{
        style_.bold("Tollgrave run \u00b7 " + runName() + " \u00b7 " + where),
        style_.dim(noteText),
        style_.dim(RunTranscript::clean(folder_.string())),
    };
    if (state_ && state_->repos.size() >= 2) {
        std::string names;
        for (const auto& repo : state_->repos) names += (names.empty() ? "" : ", ") + repo.repo;
        lines.push_back(
            style_.dim(std::to_string(state_->repos.size()) + " repositories: " + RunTranscript::clean(names)));
    }
    lines.emplace_back();
    return lines;
}

std::vector<std::string> RunFollower::timeline() {
    std::vector<std::string> lines;
    for (const auto& raw : added("timeline.log")) {
        std::string line = RunTranscript::clean(raw);
        size_t close = line.find(']');
        // For a line in the form "[stamp] text", the stamp runs up to the first "]" and is shown
        // as a clock time in `zone_`, with the rest trimmed. Any other line is shown whole after
        // the marker.
        if (line.starts_with("[") && close != std::string::npos) {
            std::string stamp = line.substr(1, close - 1);
            lines.push_back(style_.dim(clock(stamp, *zone_) + "  ") + style_.bold(marker) +
                            Text::trimmedSpaces(std::string_view(line).substr(close + 1)));
        } else {
            lines.push_back(style_.bold(marker) + line);
        }
    }
    return lines;
}

std::vector<std::string> RunFollower::setup(bool joining) {
    std::vector<std::string> kept;
    for (const auto& raw : added("setup.log"))
        if (auto line = RunTranscript::cut(Text::trimmed(RunTranscript::clean(raw)), 180); !line.empty())
            kept.push_back(std::move(line));
    if (kept.empty()) return {};
    std::vector<std::string> lines;
    // On the first poll only the tail of the backlog is shown: 30 lines, or 5 once transcripts
    // exist. For example, 42 lines with transcripts present give "… 37 earlier lines" followed by
    // the last 5.
    if (joining) {
        size_t keep = transcripts().empty() ? 30 : 5;
        if (kept.size() > keep) {
            lines.push_back(style_.dim("  setup: \u2026 " + std::to_string(kept.size() - keep) + " earlier lines"));
            kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(keep));
        }
    }
    for (const auto& line : kept) lines.push_back(style_.dim("  setup: " + line));
    return lines;
}

std::vector<std::string> RunFollower::transcripts() const {
    std::vector<std::pair<Order, std::string>> found;
    std::error_code error;
    // A missing "run" folder gives no transcripts. An error part way through keeps what was found
    // so far.
    std::filesystem::directory_iterator entries(folder_ / "run", error);
    if (error) return {};
    for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (error) break;
        auto name = entry->path().filename().string();
        if (auto key = order(name)) found.emplace_back(*key, std::move(name));
    }
    // The sort is stable, so names with equal keys keep the directory's order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& [key, name] : found) names.push_back(std::move(name));
    return names;
}

std::vector<std::string> RunFollower::transcript(const std::string& name) {
    // Paths inside the run folder show relative to it.
    const std::string inside = folder_.string() + (folder_.string().ends_with("/") ? "" : "/");
    std::vector<std::string> lines;
    for (const auto& raw : added(name))
        for (auto& line : RunTranscript::lines(raw, style_)) {
            removeAll(line, inside);
            lines.push_back(std::move(line));
        }
    return lines;
}

std::vector<std::string> RunFollower::added(const std::string& name) {
    auto opened = ::Files::openRegular(folder_ / "run" / name);
    if (!opened) return {};
    auto stored = offsets_.find(name);
    // If a file is now shorter than the stored offset, for example 120 bytes against 500, it is
    // read again from 0. An empty file returns nothing and keeps the old offset.
    std::uint64_t offset = stored == offsets_.end() ? 0 : stored->second;
    if (opened->size < offset) {
        if (opened->size == 0) return {};
        offset = 0;  // the file was replaced or cut: read it again from its start
    }
    if (offset >= opened->size) return {};

    auto bytes = Descriptors::readFrom(opened->file.get(), offset);
    if (!bytes) return {};
    // Only whole lines are consumed. From "a\nb\nc", four bytes are taken and the offset moves by
    // 4, so "c" waits for its line feed.
    size_t lastFeed = bytes->rfind('\n');
    if (lastFeed == std::string::npos) return {};  // a line still being written waits for its line feed
    bytes->resize(lastFeed + 1);
    offsets_[name] = offset + bytes->size();
    // Invalid UTF-8 is repaired, and empty lines between feeds are dropped.
    return Text::nonEmptyPieces(Text::repairedUtf8(*bytes), "\n");
}

std::vector<std::string> RunFollower::ending(bool gone) const {
    std::string said;
    auto phase = state_ ? state_->phase : std::nullopt;
    // A vanished folder outranks any phase. When the state is absent or the phase is not one of
    // those named, the generic sentence is used.
    if (gone)
        said = ": the run's folder is gone, so there is nothing more to read";
    else if (phase == "awaiting")
        said = ": built and handed to a person. Review it in Tollgrave";
    else if (phase == "failed")
        said = ": the run failed. The timeline above says why";
    else if (phase == "cancelled")
        said = ": the run was cancelled";
    else if (phase == "lost")
        said = ": this Mac's runner no longer holds the run";
    else
        said = ": the runner is no longer on this run";
    return {"", titleLine(runName() + said), style_.dim(closingNote)};
}

std::string RunFollower::titleLine(std::string_view title) const {
    return style_.bold("\u2500\u2500 " + std::string(title) + " \u2500\u2500");
}

std::string RunFollower::runName() const {
    // The folder fallback is why the constructor strips a trailing "/": with it, the filename
    // would be empty.
    if (state_ && state_->ref) return RunTranscript::clean(*state_->ref);
    return RunTranscript::clean(folder_.filename().string());
}

std::string RunFollower::clock(std::string_view stamp, const icu::TimeZone& zone) {
    // An internet date-time with a "Z" or a "+hh:mm" offset; "+hhmm" is another form.
    bool offsetWithColon = stamp.ends_with("Z") || (stamp.size() >= 3 && stamp[stamp.size() - 3] == ':');
    auto date = offsetWithColon ? Iso8601::parse(stamp, Iso8601::Fraction::forbidden) : std::nullopt;
    if (!date) return std::string(stamp);
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("HH:mm:ss"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::string(stamp);
    // The time is formatted as "HH:mm:ss" in the given zone with a fixed POSIX locale, so the
    // digits do not follow the user's locale.
    format.setTimeZone(zone);
    icu::UnicodeString shown;
    format.format(static_cast<UDate>(date->time_since_epoch().count()), shown);
    std::string out;
    shown.toUTF8String(out);
    return out;
}

// Only names of the form "<role>-<round>[-<attempt>].jsonl" count. "build-1.jsonl" gives round 1,
// role 0, attempt 1. "review-2-3.jsonl" gives round 2, role 1, attempt 3. A round below 1, an
// attempt below 1 or any other role is rejected.
std::optional<RunFollower::Order> RunFollower::order(std::string_view name) {
    constexpr std::string_view suffix = ".jsonl";
    if (!name.ends_with(suffix)) return std::nullopt;
    std::string_view rest = name.substr(0, name.size() - suffix.size());
    std::vector<std::string_view> pieces;
    // The split happens at every dash, so "build-1-2-3" yields four pieces and is not a
    // transcript.
    for (size_t start = 0;;) {
        size_t dash = rest.find('-', start);
        pieces.push_back(rest.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;
    int role;
    if (pieces[0] == "build")
        role = 0;
    else if (pieces[0] == "review")
        role = 1;
    else
        return std::nullopt;
    auto round = Text::wholeNumber(pieces[1]);
    if (!round || *round <= 0) return std::nullopt;
    std::int64_t attempt = 1;
    if (pieces.size() == 3) {
        auto number = Text::wholeNumber(pieces[2]);
        if (!number || *number < 1) return std::nullopt;
        attempt = *number;
    }
    return Order{*round, role, attempt};
}

std::string RunFollower::title(std::string_view name) {
    auto key = order(name);
    if (!key) return std::string(name);
    auto [round, role, attempt] = *key;
    // For example, "builder · round 2". The attempt appears only from 2 up, since 1 is the
    // default.
    std::string text = std::string(role == 0 ? "builder" : "reviewer") + " \u00b7 round " + std::to_string(round);
    if (attempt >= 2) text += " \u00b7 attempt " + std::to_string(attempt);
    return text;
}
