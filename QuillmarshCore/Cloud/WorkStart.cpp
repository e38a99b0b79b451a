/*
 * Maps the where-work-starts preference to its menu title and to the place it fixes. It reads and
 * writes the preference in the settings under `Where::key` as its raw word, and any stored value
 * it cannot read becomes ask.
 */
#include "QuillmarshCore/Cloud/WorkStart.h"

#include "Platform/Json.h"
#include "Platform/SettingsStore.h"

namespace Where {

std::string_view title(WherePreference preference) {
    switch (preference) {
    case WherePreference::ask: return "Ask each time";
    case WherePreference::here: return "Here";
    case WherePreference::cloud: return "In the cloud";
    }
    // Reached only for a value outside the three cases, which shows the ask title.
    return "Ask each time";
}

std::optional<WorkPlace> place(WherePreference preference) {
    switch (preference) {
    case WherePreference::ask: return std::nullopt;
    case WherePreference::here: return WorkPlace::here;
    case WherePreference::cloud: return WorkPlace::cloud;
    }
    return std::nullopt;
}

WherePreference fromStored(const std::optional<std::string>& stored) {
    if (!stored) return WherePreference::ask;
    return fromRawValue<WherePreference>(*stored).value_or(WherePreference::ask);
}

WherePreference always(WorkPlace place) {
    return place == WorkPlace::cloud ? WherePreference::cloud : WherePreference::here;
}

WherePreference load(const SettingsStore& settings) {
    auto value = settings.value(key);
    // A number or other non-text value stored under the key reads as ask rather than failing.
    if (!value || !value->is_string()) return WherePreference::ask;
    return fromStored(value->get<std::string>());
}

void save(SettingsStore& settings, WherePreference preference) {
    settings.setValue(key, Json::Value(std::string(rawValue(preference))));
}

}
