#include "QuillmarshCore/Unattended/RunWatch/RunWatchState.h"

#include "Platform/Files.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>

namespace RunWatch {

namespace {

using JsonFields::array;
using JsonFields::isTrue;
using JsonFields::object;
using JsonFields::text;

void readRole(State& state, std::int64_t round, const char* role, const Json::Value& body) {
    if (auto cloud = object(body, "cloud"))
        if (auto link = text(*cloud, "url"))
            if (auto session = CloudSession::fromLink(*link))
                state.sessions.push_back({round, role, text(*cloud, "sessionId"), std::move(*session),
                                          isTrue(*cloud, "done") || isTrue(*cloud, "ended")});
    if (auto attempts = array(body, "attempts"))
        for (const auto& attempt : *attempts)
            if (auto file = text(attempt, "file"))
                state.attempts.push_back({round, role, std::move(*file), isTrue(attempt, "finished")});
}

// The folder's own name, also when the path was written with a trailing "/".
std::string lastComponent(const std::filesystem::path& folder) {
    auto path = folder;
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path.filename().string();
}

}

std::optional<State> State::fromData(std::string_view bytes) {
    auto parsed = Json::tryParse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json::Value& root = *parsed;
    State state;
    state.runID = text(root, "runId");
    state.ref = text(root, "ref");
    state.backend = text(root, "backend").value_or("local");
    state.phase = text(root, "phase");

    if (auto rounds = object(root, "rounds")) {
        std::vector<std::pair<std::int64_t, const Json::Value*>> entries;  // round read leniently, entry
        std::vector<std::optional<std::int64_t>> numbers;
        for (auto entry = rounds->begin(); entry != rounds->end(); ++entry) {
            auto number = Text::wholeNumber(entry.key());
            numbers.push_back(number);
            entries.emplace_back(number.value_or(0), &entry.value());
        }
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return entries[a].first < entries[b].first; });
        for (size_t i : order) {
            const Json::Value& body = *entries[i].second;
            if (!numbers[i] || !body.is_object()) continue;
            for (const char* role : {"builder", "reviewer"})
                if (auto roleBody = object(body, role)) readRole(state, *numbers[i], role, *roleBody);
        }
    }

    if (auto repos = array(root, "repos"))
        for (const auto& entry : *repos)
            if (auto name = text(entry, "repo"))
                state.repos.push_back(
                    {std::move(*name), text(entry, "dir"), text(entry, "branch"), isTrue(entry, "primary")});
    return state;
}

bool State::isActive() const {
    if (phase) return *phase == "active";
    return std::any_of(attempts.begin(), attempts.end(), [](const Attempt& a) { return !a.finished; });
}

std::int64_t State::round() const {
    if (attempts.empty()) return 1;
    std::int64_t largest = attempts.front().round;
    for (const auto& attempt : attempts) largest = std::max(largest, attempt.round);
    return largest;
}

std::optional<State::Attempt> State::current() const {
    for (auto attempt = attempts.rbegin(); attempt != attempts.rend(); ++attempt)
        if (!attempt->finished) return *attempt;
    return std::nullopt;
}

std::string Found::ref() const {
    if (state.ref) return *state.ref;
    auto characters = Text::characters(id);
    std::string shortened;
    for (size_t i = 0; i < characters.size() && i < 8; ++i) shortened += characters[i];
    return shortened;
}

std::filesystem::path defaultWorkRoot() { return Paths::home() / "tollgrave" / "work"; }

std::filesystem::path stateFile(const std::filesystem::path& folder) { return folder / "run" / "state.json"; }

bool isFolder(const std::filesystem::path& location) {
    std::error_code error;
    return std::filesystem::is_directory(location, error);
}

std::optional<std::string> stateBytes(const std::filesystem::path& folder) {
    auto bytes = Files::read(stateFile(folder), stateSizeLimit - 1);
    if (!bytes) return std::nullopt;
    return *bytes;
}

std::optional<Found> read(const std::filesystem::path& folder) {
    auto bytes = stateBytes(folder);
    if (!bytes) return std::nullopt;
    auto state = State::fromData(*bytes);
    if (!state) return std::nullopt;
    return Found{lastComponent(folder), folder, std::move(*state)};
}

std::vector<Found> scan(const std::filesystem::path& root) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(root, error);
    if (error) return {};
    for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (error) return {};
        auto name = entry->path().filename().string();
        if (!name.starts_with(".")) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::vector<Found> found;
    for (const auto& name : names)
        if (auto run = read(root / name)) found.push_back(std::move(*run));
    return found;
}

std::optional<std::filesystem::path> folder(std::string_view id, const std::filesystem::path& root) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
        id.find('\0') != std::string_view::npos)
        return std::nullopt;
    return root / std::string(id);
}

}
