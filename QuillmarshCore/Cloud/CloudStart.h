#pragma once
// How a start "in the cloud" is carried out, given this Mac's Tollgrave runner: a Tollgrave run
// its runner starts (in a cloud session or on this Mac, as the forecast says), or a plain Claude
// Code cloud session with the log's brief. Pure.
#include "QuillmarshCore/Runs/RunBackendForecast.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Pennoak {
struct LinkedPreview;
}

struct CloudStart {
    // Why a start is plain.
    enum class Plain { runnerOff, runnerNotRunning, noTollgrave };

    std::variant<RunBackendForecast, Plain> value;

    static CloudStart run(RunBackendForecast forecast) { return {std::move(forecast)}; }
    static CloudStart plain(Plain why) { return {why}; }

    // Tollgrave available, the setting "Run Tollgrave on this Mac" on, and its runner running;
    // the board's repositories and this Mac's cloud repositories.
    static CloudStart read(bool tollgrave, bool runnerOn, bool runnerRunning, const std::vector<std::string>& repos,
                           const std::vector<std::string>& cloudRepos);

    bool isRun() const { return std::holds_alternative<RunBackendForecast>(value); }
    std::string title() const;
    std::string line() const;

    // The line of a cloud session with no Tollgrave run around it.
    static const std::string& plainLine();
    // Whether the start must ask the person something first: no preview yet, a hint or linked
    // logs in it, several repositories, or a forecast with a notice.
    static bool asks(const std::optional<Pennoak::LinkedPreview>& preview, const std::vector<std::string>& repos,
                     const RunBackendForecast& forecast);

    bool operator==(const CloudStart&) const = default;
};
