/*
 * Loads and saves the workbench's runner settings as JSON, derives the runner's file locations
 * from a support folder, and turns Git remote addresses into owner/name slugs. load starts from
 * the defaults and takes each key only when its type fits; save writes every field back
 * atomically. RunnerPaths::source picks the chosen checkout folder or the managed clone.
 * RunnerRepos::list collects the slugs into a sorted, case-insensitively unique list.
 */
#include "QuillmarshCore/Unattended/Runner/RunnerSettings.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "Platform/JSONEncoder.h"

#include <algorithm>
#include <limits>

RunnerSettings::RunnerSettings(bool enabled, int maxJobs, std::optional<std::string> folder,
                               std::set<std::string> confirmed)
    : enabled(enabled), maxJobs(clamped(maxJobs)), folder(std::move(folder)), confirmed(std::move(confirmed)) {}

int RunnerSettings::clamped(int jobs) { return std::clamp(jobs, minJobs, maxJobsLimit); }

RunnerSettings RunnerSettings::load(const std::filesystem::path& file) {
    RunnerSettings settings;
    auto bytes = Files::read(file, Files::MiB);
    // Any failure to read the file, or text that is not a JSON object, leaves every default in
    // place.
    if (!bytes) return settings;
    auto object = Json::tryParse(*bytes);
    if (!object || !object->is_object()) return settings;
    // Each key on its own, so that one bad value never costs the others.
    if (auto it = object->find("enabled"); it != object->end() && it->is_boolean()) settings.enabled = it->get<bool>();
    if (auto it = object->find("maxJobs"); it != object->end() && it->is_number_integer()) {
        // Unsigned values are capped and signed ones clamped before narrowing to int, so a count
        // like 5000000000 cannot wrap.
        auto jobs = it->is_number_unsigned() ? std::min<std::uint64_t>(it->get<std::uint64_t>(), maxJobsLimit)
                                             : std::clamp<std::int64_t>(it->get<std::int64_t>(), minJobs, maxJobsLimit);
        settings.maxJobs = clamped(static_cast<int>(jobs));
    }
    if (auto it = object->find("folder"); it != object->end() && it->is_string() && !it->get<std::string>().empty())
        settings.folder = it->get<std::string>();
    if (auto it = object->find("confirmed"); it != object->end() && it->is_array()) {
        std::set<std::string> names;
        // A single non-string entry discards the whole list, and the default set stays.
        bool allText = true;
        for (const auto& entry : *it) {
            if (!entry.is_string()) {
                allText = false;
                break;
            }
            names.insert(entry.get<std::string>());
        }
        if (allText) settings.confirmed = std::move(names);
    }
    return settings;
}

void RunnerSettings::save(const std::filesystem::path& file) const {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    Json::Value object = Json::Value::object();
    // The set is written as an array in its sorted order. folder is omitted when unset, so the
    // next load keeps its default.
    object["confirmed"] = Json::Value(std::vector<std::string>(confirmed.begin(), confirmed.end()));
    object["enabled"] = enabled;
    if (folder) object["folder"] = *folder;
    object["maxJobs"] = maxJobs;
    Files::writeAtomically(file, JSONEncoder::tarn(object));
}

std::filesystem::path RunnerPaths::settings() const { return support / "runner.json"; }
// The empty last component adds a trailing slash, marking the path as a folder.
std::filesystem::path RunnerPaths::folder() const { return support / "runner" / ""; }
std::filesystem::path RunnerPaths::clone() const { return support / "runner" / "tollgrave-runner" / ""; }
std::filesystem::path RunnerPaths::config() const { return support / "runner" / "tollgrave.config.json"; }
std::filesystem::path RunnerPaths::keyFile() const { return support / "runner" / "runner.key"; }
std::filesystem::path RunnerPaths::pidFile() const { return support / "runner" / "runner.pid"; }

std::filesystem::path RunnerPaths::source(const RunnerSettings& settings) const {
    if (!settings.folder) return clone();
    std::filesystem::path folder(*settings.folder);
    // A chosen folder gets the same trailing slash, so both branches return folder paths in one
    // form.
    return folder.has_filename() ? folder / "" : folder;
}

namespace RunnerRepos {

namespace {

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool containsWhiteSpace(std::string_view text) {
    for (auto character : Text::characters(text))
        if (Text::isWhiteSpace(character)) return true;
    return false;
}

}

std::optional<std::string> slug(std::string_view origin) {
    std::string text = Text::trimmed(origin);
    if (text.empty() || containsWhiteSpace(text)) return std::nullopt;
    std::string host, path;
    // With a scheme, the host ends at the first slash after it. Without one, the scp-like form
    // "user@host:owner/name" splits at the first colon.
    if (auto scheme = text.find("://"); scheme != std::string::npos) {
        auto name = Text::lowercased(text.substr(0, scheme));
        if (name != "https" && name != "http" && name != "ssh" && name != "git") return std::nullopt;
        auto rest = text.substr(scheme + 3);
        auto slash = rest.find('/');
        if (slash == std::string::npos) return std::nullopt;
        host = rest.substr(0, slash);
        path = rest.substr(slash + 1);
    } else {
        auto colon = text.find(':');
        if (colon == std::string::npos) return std::nullopt;
        host = text.substr(0, colon);
        path = text.substr(colon + 1);
    }
    // Everything up to the last '@' is a user name and is dropped.
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    host = Text::lowercased(host);
    const std::string github(GitHubRepository::host);
    if (host != github && host != "www." + github && host != "ssh." + github) return std::nullopt;
    while (path.ends_with('/')) path.pop_back();
    if (path.ends_with(".git")) path.resize(path.size() - 4);
    auto slash = path.find('/');
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return std::nullopt;
    std::string owner = path.substr(0, slash), name = path.substr(slash + 1);
    // The owner must be 1 to 39 letters, digits or hyphens. The name must be 1 to 100 of those,
    // dots or underscores, but not "." or "..".
    if (owner.empty() || owner.size() > 39) return std::nullopt;
    if (!std::all_of(owner.begin(), owner.end(), [](char c) { return isAsciiAlnum(c) || c == '-'; }))
        return std::nullopt;
    if (name.empty() || name.size() > 100 || name == "." || name == "..") return std::nullopt;
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_'; }))
        return std::nullopt;
    return owner + "/" + name;
}

std::vector<std::string> list(const std::vector<std::string>& origins) {
    std::vector<std::pair<std::string, std::string>> kept;  // lower-cased, as written
    for (const auto& origin : origins) {
        auto found = slug(origin);
        if (!found) continue;
        auto key = Text::lowercased(*found);
        // Slugs that differ only in case keep the first spelling seen. Sorting by the lower-cased
        // key then orders the result case-insensitively.
        if (std::none_of(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == key; }))
            kept.emplace_back(key, *found);
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> slugs;
    for (auto& entry : kept) slugs.push_back(std::move(entry.second));
    return slugs;
}

}
