#pragma once
// What the workbench sends to change a board's harness, and what comes back: the bodies of a new
// entry, an entry patch, a retirement or restoration, a new stage and a stage patch; the answer to
// every entry write; one stored version of an entry; and `HarnessConflict`, the refusal of a write
// that collides with a newer change. Bodies leave out what is absent; only the stage patch writes
// null, to clear a description. A version is read leniently key by key, like the read models.
#include "PennoakCore/Harness/HarnessRead.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Pennoak {

// One stored version of an entry (the version list, and the version a write made).
struct HarnessVersion {
    std::int64_t version = 0;
    std::string change = "edit";  // "create", "edit", "retire", "unretire", ...
    std::string title{};
    std::vector<std::string> stages{};
    std::optional<std::string> tier{};
    bool core = false;
    std::string status = "active";
    std::optional<std::string> note{};
    std::string author{};
    std::optional<Date> at{};
    std::int64_t chars = 0;  // the service's count; without one, the body's grapheme clusters
    std::optional<std::string> body{};

    static HarnessVersion fromJson(const Json::Value&);
    Json::Value toJson() const;  // tier and note always, as null when absent
    bool operator==(const HarnessVersion&) const = default;
};

// The answer to creating, editing, retiring and restoring an entry.
struct HarnessEntryWrite {
    bool changed = true;  // false when the write changed nothing
    HarnessEntry entry{};
    std::optional<HarnessVersion> version{};

    static HarnessEntryWrite fromJson(const Json::Value&);
    bool operator==(const HarnessEntryWrite&) const = default;
};

struct HarnessNewEntry {
    std::string kind{};
    std::string title{};
    std::string body{};
    std::vector<std::string> stages{};
    std::optional<std::string> tier{};
    bool core = false;
    std::optional<std::string> note{};

    Json::Value toJson() const;
    bool operator==(const HarnessNewEntry&) const = default;
};

// An entry edit: what is absent stays as it is, so a patch cannot clear the tier or the note.
struct HarnessEntryPatch {
    std::optional<std::string> title{};
    std::optional<std::string> body{};
    std::optional<std::vector<std::string>> stages{};
    std::optional<std::string> tier{};
    std::optional<bool> core{};
    std::optional<std::string> note{};
    std::optional<std::int64_t> expectedVersion{};  // the version the editor read

    // Nothing to change: a note or an expected version alone changes nothing.
    bool isEmpty() const { return !title && !body && !stages && !tier && !core; }
    Json::Value toJson() const;
    bool operator==(const HarnessEntryPatch&) const = default;
};

// The body of retiring and of restoring an entry.
struct HarnessRetire {
    std::optional<std::string> note{};
    std::optional<std::int64_t> expectedVersion{};

    Json::Value toJson() const;
    bool operator==(const HarnessRetire&) const = default;
};

struct HarnessNewStage {
    std::string name{};
    std::vector<std::string> attachesTo{};  // keys of default stages
    std::optional<std::string> description{};

    Json::Value toJson() const;
    bool operator==(const HarnessNewStage&) const = default;
};

// A stage edit. A present `description` wins over `clearsDescription`, which writes it as null.
struct HarnessStagePatch {
    std::optional<std::string> name{};
    std::optional<std::vector<std::string>> attachesTo{};
    std::optional<std::string> description{};
    bool clearsDescription = false;
    std::optional<std::int64_t> position{};

    bool isEmpty() const { return !name && !attachesTo && !description && !position && !clearsDescription; }
    Json::Value toJson() const;
    bool operator==(const HarnessStagePatch&) const = default;
};

// A write refused because the board moved on: the entry has a newer version, or active entries
// are still filed under the stage being retired. what() is the message for the person.
class HarnessConflict : public std::exception {
public:
    struct Version {
        std::int64_t current = 0;
        std::string message{};
        bool operator==(const Version&) const = default;
    };
    struct StageInUse {
        std::vector<std::int64_t> entries{};
        std::string message{};
        bool operator==(const StageInUse&) const = default;
    };
    using Case = std::variant<Version, StageInUse>;

    explicit HarnessConflict(Case value) : value_(std::move(value)) {}
    static HarnessConflict version(std::int64_t current, std::string message) {
        return HarnessConflict(Version{current, std::move(message)});
    }
    static HarnessConflict stageInUse(std::vector<std::int64_t> entries, std::string message) {
        return HarnessConflict(StageInUse{std::move(entries), std::move(message)});
    }

    const Case& value() const { return value_; }
    const std::string& errorDescription() const {
        return std::visit([](const auto& c) -> const std::string& { return c.message; }, value_);
    }
    const char* what() const noexcept override { return errorDescription().c_str(); }
    bool operator==(const HarnessConflict& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}
