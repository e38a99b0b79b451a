#pragma once
// One terminal pane of a workspace: what runs in it, its title and extra environment, and the
// sessions and sleep record bound to it. Kept in the workspace's record of the workbench document.
//
// Reading: "id" is required; "kind", "title", "createdAt" and "environment" are strict (a wrong
// shape fails the pane, its workspace and the document); the bound sessions, "agentSession" and
// "sleeping" read as none when they do not read. Variables that carry credentials
// (`Launch::secretVariables`) are dropped on making, reading and writing alike.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Launch/CloudSession.h"
#include "QuillmarshCore/Projects/PaneSession.h"
#include "QuillmarshCore/Projects/PaneSleep.h"

#include <map>
#include <optional>
#include <string>

struct Pane {
    enum class Kind { agent, shell, reviewer, gate, unattended, runnerWatch, cloud };

    std::string id;  // UUID text, upper case
    Kind kind = Kind::shell;
    std::string title = "Shell";
    Date createdAt{};
    std::map<std::string, std::string> environment;
    std::optional<CloudSession> cloud;
    std::optional<std::string> cloudBranch;
    std::optional<PaneSession> session;
    std::optional<std::string> agentSession;  // UUID text
    std::optional<PaneSleep> sleeping;        // present while the pane is asleep

    // A pane holding these values, its environment without the secret variables.
    static Pane make(std::string id, Kind kind, std::string title, Date createdAt,
                     std::map<std::string, std::string> environment, std::optional<CloudSession> cloud = std::nullopt,
                     std::optional<std::string> cloudBranch = std::nullopt,
                     std::optional<PaneSession> session = std::nullopt,
                     std::optional<std::string> agentSession = std::nullopt,
                     std::optional<PaneSleep> sleeping = std::nullopt);

    bool isAsleep() const { return sleeping.has_value(); }

    bool operator==(const Pane&) const = default;

    static Pane fromJson(const Json::Value& value);
    Json::Value toJson() const;
};

template <>
struct EnumWords<Pane::Kind> {
    static constexpr std::pair<Pane::Kind, std::string_view> cases[] = {
        {Pane::Kind::agent, "agent"}, {Pane::Kind::shell, "shell"},           {Pane::Kind::reviewer, "reviewer"},
        {Pane::Kind::gate, "gate"},   {Pane::Kind::unattended, "unattended"}, {Pane::Kind::runnerWatch, "runnerWatch"},
        {Pane::Kind::cloud, "cloud"},
    };
    static constexpr Pane::Kind unknown = Pane::Kind::shell;
};
