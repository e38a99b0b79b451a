#pragma once
// A log as the service lists it, with the small values it carries: its status and priority,
// the board it lives on, people, an epic's progress, and the related logs, activity entries and
// documents that only an item detail lists.
//
// Decoding is strict: a required key that is missing, null or mistyped fails the whole value
// (and whatever holds it); an optional key may be missing or null. Status and priority are the
// one leniency: an unfamiliar word becomes `unknown`.
#include "Platform/Iso8601.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

enum class Status { backlog, inProgress, stuck, done, unknown };
enum class Priority { low, medium, high, urgent, unknown };

std::string label(Status);    // "Backlog", "In progress", "Stuck", "Done", "Unknown"
std::string label(Priority);  // the wire word with its first letter in upper case

inline constexpr std::array<Status, 4> allStatuses{Status::backlog, Status::inProgress, Status::stuck, Status::done};
// The order of a board's columns: done comes before stuck.
inline constexpr std::array<Status, 4> statusColumns{Status::backlog, Status::inProgress, Status::done, Status::stuck};
inline constexpr std::array<Priority, 4> allPriorities{Priority::low, Priority::medium, Priority::high,
                                                       Priority::urgent};

// A reference to a board.
struct ProjectRef {
    std::string id;
    std::string slug;
    std::string name;
    std::string orgId;
    std::string orgName;
    bool personal = false;
    std::optional<std::string> accent = std::nullopt;

    static ProjectRef fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ProjectRef&) const = default;
};

// A member of the service.
struct Person {
    std::string id;
    std::string name;

    static Person make(std::string id, std::string name) { return {std::move(id), std::move(name)}; }
    static Person fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Person&) const = default;
};

// The counts of an epic's logs by status. The in-progress count travels as "in_progress".
struct EpicProgress {
    std::int64_t backlog = 0;
    std::int64_t inProgress = 0;
    std::int64_t done = 0;
    std::int64_t stuck = 0;
    std::int64_t total = 0;

    double fractionDone() const { return total == 0 ? 0.0 : double(done) / double(total); }

    static EpicProgress fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const EpicProgress&) const = default;
};

// A log related to the item of a detail; identified by its number.
struct Related {
    std::int64_t number = 0;
    std::string ref;
    std::string title;
    Status status = Status::unknown;

    static Related fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Related&) const = default;
};

// One entry of an item's activity.
struct Activity {
    std::string id;
    std::string type;
    std::string actor;
    std::string message;
    Date createdAt;

    static Activity fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Activity&) const = default;
};

// A document attached to an item.
struct Document {
    std::string id;
    std::string filename;
    std::string author;
    std::int64_t size = 0;
    Date createdAt;

    static Document fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Document&) const = default;
};

// A log on a board; identified by its `id`, compared by every field.
struct Item {
    std::string id;
    std::string ref;  // a board prefix, "-" and the number: KEP-12
    std::int64_t number = 0;
    std::string title;
    Status status = Status::unknown;
    Priority priority = Priority::unknown;
    std::string kind;  // "epic" marks an epic
    std::vector<std::string> labels;
    std::vector<Person> assignees;
    ProjectRef project;
    double sortOrder = 0;
    Date createdAt;
    Date updatedAt;
    std::optional<Date> doneAt = std::nullopt;
    Url url;
    std::optional<std::string> dueOn = std::nullopt;  // a plain day text, as sent
    std::optional<std::int64_t> epic = std::nullopt;  // the number of its epic on the same board
    std::optional<EpicProgress> progress = std::nullopt;
    std::optional<std::string> createdBy = std::nullopt;

    // Placeholders shown while a new log is being filed have ids with this prefix.
    static constexpr std::string_view pendingPrefix = "pending-";

    bool isEpic() const { return kind == "epic"; }
    // The reference text of log `number` on this item's board: KEP-12 gives KEP-7 for 7;
    // a ref without "-" gives "#7".
    std::string refOnThisBoard(std::int64_t number) const;
    std::optional<std::string> epicRef() const;

    // The placeholder for a log being filed: "pending-" and a new UUID as its id, no ref, number 0,
    // priority medium, kind "log".
    static Item pending(std::string title, Status status, ProjectRef project, double sortOrder,
                        std::optional<std::string> createdBy, Url url, std::optional<std::int64_t> epic, Date now);

    static Item fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Item&) const = default;
};

}

template <>
struct EnumWords<Pennoak::Status> {
    static constexpr std::pair<Pennoak::Status, std::string_view> cases[] = {
        {Pennoak::Status::backlog, "backlog"}, {Pennoak::Status::inProgress, "in_progress"},
        {Pennoak::Status::stuck, "stuck"},     {Pennoak::Status::done, "done"},
        {Pennoak::Status::unknown, "unknown"},
    };
    static constexpr Pennoak::Status unknown = Pennoak::Status::unknown;
};

template <>
struct EnumWords<Pennoak::Priority> {
    static constexpr std::pair<Pennoak::Priority, std::string_view> cases[] = {
        {Pennoak::Priority::low, "low"},         {Pennoak::Priority::medium, "medium"},
        {Pennoak::Priority::high, "high"},       {Pennoak::Priority::urgent, "urgent"},
        {Pennoak::Priority::unknown, "unknown"},
    };
    static constexpr Pennoak::Priority unknown = Pennoak::Priority::unknown;
};
