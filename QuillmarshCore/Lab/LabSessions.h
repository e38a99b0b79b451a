#pragma once
// Ideation sessions: one folder per session, holding the draft the ideation agent writes. This file
// has the session value, the display order and the collision rule of session folder names.
#include "QuillmarshCore/Lab/LabDraft.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Calendar;

struct LabSession {
    std::string slug;                 // the session folder's name, also its identity
    std::filesystem::path file;       // the session's draft file
    std::optional<LabDraft> draft;    // none when the file does not hold a JSON object
    std::optional<Date> modified;     // the draft file's modification time, when readable

    bool operator==(const LabSession&) const = default;

    // The draft's `updated_at`, else the file's time.
    std::optional<Date> updated() const;
    // The draft's shown title; the slug when there is no draft.
    std::string title() const;
    // Every session can be picked up again until it is filed.
    bool canResume() const;
    // "Couldn't be read" without a draft; "Starting" for an untitled draft not yet filed; else the
    // status's word.
    std::string statusWord() const;
};

namespace LabSessions {

inline constexpr std::string_view fileName = "draft.json";

// "~/.pennoak/ideate/<repoName>": where one repository's sessions live.
std::filesystem::path root(const std::filesystem::path& home, std::string_view repoName);
// The draft file of the session `slug` under `root`.
std::filesystem::path draftFile(const std::filesystem::path& root, std::string_view slug);
// The name a working folder's sessions are kept under; none outside a git working tree.
std::optional<std::string> repoName(const std::filesystem::path& folder);
// The last piece of the origin address ("widgets" of ".../team/widgets.git/" or
// "user@host:widgets.git"), else the top folder's name. A piece that could step out of the
// sessions' folder ("." or "..") or holds a control character is no name.
std::string repoName(const std::optional<std::string>& remote, const std::filesystem::path& topLevel);
// The names of the visible folders directly under `root`; none when it cannot be listed.
std::set<std::string> folders(const std::filesystem::path& root);
// Every session under `root` whose draft file reads, in display order. Only a regular file is
// read (it is opened without blocking), so a pipe or a device named like a draft never hangs a scan.
std::vector<LabSession> scan(const std::filesystem::path& root);

// Sessions with a draft first, then the most recently updated (no date counts as the distant
// past), then by slug.
std::vector<LabSession> sorted(std::vector<LabSession> sessions);

}

namespace LabSlug {

inline constexpr std::size_t maxLength = 60;

// "session-yyyyMMdd-HHmmss" of `moment` in the calendar's time zone, made unique against `taken`.
// The digits are Gregorian whatever the calendar's own reckoning, so slugs sort alike everywhere.
std::string session(Date moment, const Calendar& calendar, const std::set<std::string>& taken);

// `slug` itself when it is free; otherwise the first of "-2", "-3", ... appended to its first
// characters (shortened so the result stays within `maxLength`, trailing "-" dropped) that is free.
std::string unique(const std::string& slug, const std::set<std::string>& taken);

}
