/*
 * Finds a repository's ideation sessions on disk, reads each one's draft and orders them for
 * display. It also picks the name of the folder they live under and makes fresh session names.
 * `scan` lists the visible folders under the root and reads each one's `draft.json` up to a size
 * cap. It then decodes the draft, stamps the file's time and passes the list to `sorted`.
 * `LabSlug::session` formats a moment and leaves collisions to `unique`.
 */
#include "QuillmarshCore/Lab/LabSessions.h"

#include "Platform/Calendar.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <system_error>

namespace {

// A draft is a few kilobytes; anything near this is not one.
constexpr std::uint64_t draftLimit = 64 * Files::MiB;

std::string lastComponent(const std::filesystem::path& folder) {
    auto name = folder.filename();
    if (name.empty()) name = folder.parent_path().filename();  // a path written with a trailing "/"
    return name.string();
}

}

std::optional<Date> LabSession::updated() const {
    // A draft without `updated_at`, or no draft at all, falls back to the file's time, which may
    // itself be none.
    if (draft && draft->updatedAt) return draft->updatedAt;
    return modified;
}

std::string LabSession::title() const { return draft ? draft->shownTitle() : slug; }

bool LabSession::canResume() const { return !draft || !draft->status.isFiled(); }

std::string LabSession::statusWord() const {
    if (!draft) return "Couldn't be read";
    if (draft->hasTitle() || draft->status.isFiled()) return draft->status.word();
    return "Starting";
}

namespace LabSessions {

std::filesystem::path root(const std::filesystem::path& home, std::string_view repoName) {
    return home / ".pennoak" / "ideate" / std::string(repoName);
}

std::filesystem::path draftFile(const std::filesystem::path& root, std::string_view slug) {
    return root / std::string(slug) / std::string(fileName);
}

std::optional<std::string> repoName(const std::filesystem::path& folder) {
    std::string topLevel;
    try {
        // Git's failure here (for example, a folder outside a working tree) and an empty answer
        // both mean there is no name.
        topLevel = Text::trimmed(Git::run({"rev-parse", "--show-toplevel"}, folder));
    } catch (const std::exception&) { return std::nullopt; }
    if (topLevel.empty()) return std::nullopt;
    std::optional<std::string> remote;
    try {
        remote = Git::run({"remote", "get-url", "origin"}, folder);
    } catch (const std::exception&) {}  // no origin: the folder's name serves
    return repoName(remote, topLevel);
}

std::string repoName(const std::optional<std::string>& remote, const std::filesystem::path& topLevel) {
    auto text = remote ? Text::trimmed(*remote) : std::string();
    while (text.ends_with('/')) text.pop_back();
    if (text.ends_with(".git")) text.resize(text.size() - 4);
    std::string last;
    // Splits on "/" and ":" and keeps the last non-empty piece: "user@host:widgets" yields
    // "widgets". The loop runs while start is at most the size, so the piece after the last
    // separator is read; it stops once start passes the end.
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find_first_of("/:", start);
        if (end == std::string::npos) end = text.size();
        // Empty pieces between doubled separators are skipped, so "a//b" gives "b".
        if (end > start) last = text.substr(start, end - start);
        start = end + 1;
    }
    // The name becomes a folder under the sessions' root: it must not lead out of it.
    if (last.empty() || last == "." || last == ".." || Text::hasControlCharacters(last)) return lastComponent(topLevel);
    return last;
}

std::set<std::string> folders(const std::filesystem::path& root) {
    std::set<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(root, error), end;
    if (error) return names;
    // A failure to advance ends the listing, keeping the names gathered so far.
    for (; entries != end; entries.increment(error)) {
        if (error) break;
        auto name = entries->path().filename().string();
        // A name starting with "." is a hidden folder and never a session.
        if (name.starts_with('.')) continue;
        std::error_code kindError;
        // The entry's `is_directory` follows a link, so a link to a folder is listed as a folder.
        if (entries->is_directory(kindError) && !kindError) names.insert(std::move(name));
    }
    return names;
}

std::vector<LabSession> scan(const std::filesystem::path& root) {
    std::vector<LabSession> sessions;
    for (const auto& slug : folders(root)) {
        auto file = draftFile(root, slug);
        auto bytes = Files::read(file, draftLimit, Files::Links::follow);
        // A folder whose draft file gives no bytes is left out of the list.
        if (!bytes) continue;
        // A file that reads but does not decode still makes a session, with no draft, so it is
        // listed as unreadable rather than dropped.
        LabSession session{slug, file, LabDraft::decode(*bytes), std::nullopt};
        std::error_code error;
        auto written = std::filesystem::last_write_time(file, error);
        if (!error)
            session.modified = std::chrono::floor<std::chrono::milliseconds>(
                std::chrono::file_clock::to_sys(written));
        sessions.push_back(std::move(session));
    }
    return sorted(std::move(sessions));
}

std::vector<LabSession> sorted(std::vector<LabSession> sessions) {
    std::ranges::stable_sort(sessions, [](const LabSession& a, const LabSession& b) {
        // A session with a draft comes before one without, whatever their dates.
        if (a.draft.has_value() != b.draft.has_value()) return a.draft.has_value();
        // A missing date counts as the earliest possible, so undated sessions fall below dated
        // ones.
        auto past = Date::min();
        auto aUpdated = a.updated().value_or(past), bUpdated = b.updated().value_or(past);
        if (aUpdated != bUpdated) return aUpdated > bUpdated;
        // The slug breaks any remaining tie, so equal dates still give one fixed order.
        return a.slug < b.slug;
    });
    return sessions;
}

}

namespace LabSlug {

std::string session(Date moment, const Calendar& calendar, const std::set<std::string>& taken) {
    const icu::TimeZone& zone = calendar.icu().getTimeZone();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale posix("en_US_POSIX");
    icu::SimpleDateFormat format(icu::UnicodeString("yyyyMMdd-HHmmss"), posix, status);
    // `adoptCalendar` gives the format ownership of the new calendar, which uses the same zone.
    format.adoptCalendar(new icu::GregorianCalendar(zone, posix, status));
    format.setTimeZone(zone);
    icu::UnicodeString shown;
    // Passed as milliseconds since the epoch, the unit of ICU's UDate.
    format.format(static_cast<UDate>(moment.time_since_epoch().count()), shown);
    std::string text;
    shown.toUTF8String(text);
    return unique("session-" + text, taken);
}

std::string unique(const std::string& slug, const std::set<std::string>& taken) {
    if (!taken.contains(slug)) return slug;
    // Suffixes are tried from 2 upward until one is free; `taken` is finite, so one always is.
    for (std::size_t n = 2;; ++n) {
        auto suffix = "-" + std::to_string(n);
        // Lengths count characters, so a slug is never cut inside one.
        auto base = Text::firstCharacters(slug, maxLength - suffix.size());
        while (base.ends_with('-')) base.pop_back();
        // Each candidate is built from the original slug, so with "idea" and "idea-2" taken the
        // result is "idea-3", never "idea-2-2".
        if (auto candidate = base + suffix; !taken.contains(candidate)) return candidate;
    }
}

}
