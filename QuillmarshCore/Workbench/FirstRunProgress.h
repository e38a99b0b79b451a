#pragma once
// What the first-run setup remembers about the person across launches, kept in the workbench
// document under "firstRun". Reading is lenient key by key; only a value that is not an object fails.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace FirstRun {

enum class Step { agents, pennoak, cloud, repo, firstLog, lab };

}

template <>
struct EnumWords<FirstRun::Step> {
    using Step = FirstRun::Step;
    static constexpr std::pair<Step, std::string_view> cases[] = {
        {Step::agents, "agents"}, {Step::pennoak, "pennoak"},   {Step::cloud, "cloud"},
        {Step::repo, "repo"},     {Step::firstLog, "firstLog"}, {Step::lab, "lab"},
    };
};

namespace FirstRun {

struct Progress {
    enum class Cloud { confirmed, later };

    struct Filed {
        std::optional<std::string> welcomeRef;  // the welcome log's ref on that board
        bool realLog = false;                   // a log other than the welcome log was seen there
        bool operator==(const Filed&) const = default;
        static Filed fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    bool openedAutomatically = false;
    std::optional<Cloud> cloud;
    std::map<std::string, Filed> filed;  // by board slug
    bool labToured = false;
    std::set<Step> skipped;
    bool began = false;
    std::optional<bool> signUp;
    std::optional<std::vector<Step>> pathSteps;
    bool throughWelcome = false;
    bool pillHidden = false;
    std::set<std::string> unwiredByChoice;
    bool keyInTerminals = false;

    // The record of a document that had none, or of an unreadable document replaced by a fresh
    // one: the set-up does not open by itself.
    static Progress upgrading() {
        Progress progress;
        progress.openedAutomatically = true;
        return progress;
    }

    bool operator==(const Progress&) const = default;

    static Progress fromJson(const Json::Value& value);
    Json::Value toJson() const;
};

// At launch: a workbench used before never opens the set-up by itself. Only ever sets the flag.
inline Progress atLaunch(Progress progress, bool usedBefore) {
    if (usedBefore) progress.openedAutomatically = true;
    return progress;
}

inline bool opensAutomatically(const Progress& progress) { return !progress.openedAutomatically; }

}
