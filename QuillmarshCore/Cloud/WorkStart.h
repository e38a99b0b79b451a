#pragma once
// The ways a chosen option starts work on a log, and the person's standing preference of where
// work starts, kept in the settings under "quillmarsh.work.where".
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Launch/WorkPlace.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class SettingsStore;

struct WorkStart {
    enum class Kind { session, unattended, tollgrave, plainCloud };
    Kind kind = Kind::session;
    WorkPlace place = WorkPlace::here;  // session only; `here` for the others

    static WorkStart session(WorkPlace place) { return {Kind::session, place}; }
    static WorkStart unattended() { return {Kind::unattended, WorkPlace::here}; }
    static WorkStart tollgrave() { return {Kind::tollgrave, WorkPlace::here}; }
    static WorkStart plainCloud() { return {Kind::plainCloud, WorkPlace::here}; }

    bool operator==(const WorkStart&) const = default;
};

template <>
struct std::hash<WorkStart> {
    std::size_t operator()(const WorkStart& start) const noexcept {
        auto seed = std::hash<int>{}(static_cast<int>(start.kind));
        if (start.kind == WorkStart::Kind::session) seed = seed * 31 + std::hash<std::string_view>{}(rawValue(start.place));
        return seed;
    }
};

enum class WherePreference { ask, here, cloud };

template <>
struct EnumWords<WherePreference> {
    static constexpr std::pair<WherePreference, std::string_view> cases[] = {
        {WherePreference::ask, "ask"}, {WherePreference::here, "here"}, {WherePreference::cloud, "cloud"}};
};

namespace Where {

inline constexpr std::string_view key = "quillmarsh.work.where";
// Whether a cloud session's web page is opened in the browser.
inline constexpr std::string_view opensBrowserKey = "quillmarsh.cloud.opensBrowser";

// "Ask each time", "Here", "In the cloud".
std::string_view title(WherePreference preference);
std::optional<WorkPlace> place(WherePreference preference);
// Exactly "here" or "cloud" gives that place; anything else, absent or in another letter case, asks.
WherePreference fromStored(const std::optional<std::string>& stored);
WherePreference always(WorkPlace place);

// The preference kept in `settings`; `ask` when none is kept or it is no text.
WherePreference load(const SettingsStore& settings);
void save(SettingsStore& settings, WherePreference preference);

}
