#pragma once
// One working folder of a project (the project folder or a log's worktree) with its branch, what
// it works on, its terminal panes, the pane last selected, extra environment and gate records.
// Kept in the workbench document's "workspaces".
//
// Reading is strict for the workspace's own fields ("id", "projectID" and "directory" required);
// a target's "logs" and "epic" and the legacy "layout" never fail a read. Every read workspace is
// repaired by `normalized`. Secret variables leave the environment on making, reading and writing.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Gates/GateRecord.h"
#include "QuillmarshCore/Projects/Pane.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Workspace {
    enum class Backend { local, cloud };

    // What a workspace works on: a log, an epic, or a batch of logs on one branch.
    struct Target {
        enum class Kind { log, epic, batch };

        // One log or epic named in a target.
        struct Member {
            std::string ref;
            std::int64_t number = 0;
            std::string title;
            bool operator==(const Member&) const = default;
            static Member fromJson(const Json::Value& value);  // "title" defaults to the ref
            Json::Value toJson() const;
        };

        Kind kind = Kind::log;
        std::string ref;  // for a batch, its first log's
        std::string boardSlug;
        std::int64_t number = 0;
        std::string title;
        std::vector<Member> logs;    // a batch's logs; empty for a log or an epic
        std::optional<Member> epic;  // a batch's epic

        static Target make(Kind kind, std::string ref, std::string boardSlug, std::int64_t number, std::string title);
        // A batch of `members` (a later member with an earlier one's number dropped), named after
        // the first; none for no members.
        static std::optional<Target> batch(const std::vector<Member>& members, std::optional<Member> epic,
                                           std::string boardSlug);

        bool isBatch() const { return kind == Kind::batch; }
        std::vector<std::string> refs() const;  // a batch's log refs then its epic's; else the ref
        bool covers(std::string_view ref) const;
        std::string label() const;     // "KEP-1 +2" for a batch of three
        std::string subject() const;   // "3 logs" for a batch of three
        std::string tabTitle() const;  // "+2 more · " and the epic or title for a batch of three

        bool operator==(const Target&) const = default;
        static Target fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    std::string id;         // UUID text
    std::string projectID;  // UUID text
    std::optional<Target> target;
    std::string name = "Terminal";
    Url directory;
    std::optional<std::string> branch;
    std::optional<std::string> base;
    Backend backend = Backend::local;
    Date startedAt{};
    std::vector<Pane> panes;
    std::optional<std::string> selectedPane;
    std::map<std::string, std::string> environment;
    std::vector<GateRecord> gates;

    // A workspace holding these values; the selection names one of the panes (else the first, else
    // none) and the environment loses the secret variables. Panes are kept as given.
    static Workspace make(std::string id, std::string projectID, std::optional<Target> target, std::string name,
                          Url directory, std::optional<std::string> branch, std::optional<std::string> base,
                          Backend backend, Date startedAt, std::vector<Pane> panes,
                          std::optional<std::string> selectedPane, std::map<std::string, std::string> environment,
                          std::vector<GateRecord> gates);

    std::optional<std::string> ref() const;  // the target's ref
    std::string title() const;               // the target's title, else the name

    // Without panes repeating an earlier id; the selection names a pane, else the first, else none.
    Workspace normalized() const;

    const Pane* pane(std::string_view id) const;
    Pane* pane(std::string_view id);

    // Inserts `pane` right after the first pane `beside` names, else at the end; selects it when
    // `selecting` or when nothing is selected.
    void add(Pane pane, std::optional<std::string> beside = std::nullopt, bool selecting = true);
    // Removes the first pane with `id`; a removed selection moves to the pane now in its place,
    // else to the new last pane, else to none.
    void remove(std::string_view id);

    // `base` when no pane has it as title, else `base` and the first number from 2 that is free.
    std::string nextTitle(std::string_view base) const;
    std::string nextShellTitle() const { return nextTitle("Shell"); }

    bool operator==(const Workspace&) const = default;

    static Workspace fromJson(const Json::Value& value);
    Json::Value toJson() const;
};

template <>
struct EnumWords<Workspace::Backend> {
    static constexpr std::pair<Workspace::Backend, std::string_view> cases[] = {
        {Workspace::Backend::local, "local"},
        {Workspace::Backend::cloud, "cloud"},
    };
    static constexpr Workspace::Backend unknown = Workspace::Backend::local;
};

template <>
struct EnumWords<Workspace::Target::Kind> {
    static constexpr std::pair<Workspace::Target::Kind, std::string_view> cases[] = {
        {Workspace::Target::Kind::log, "log"},
        {Workspace::Target::Kind::epic, "epic"},
        {Workspace::Target::Kind::batch, "batch"},
    };
    static constexpr Workspace::Target::Kind unknown = Workspace::Target::Kind::log;
};
