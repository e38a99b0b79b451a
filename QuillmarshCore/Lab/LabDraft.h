#pragma once
// One ideation session's draft, as the ideation agent writes it into the session's "draft.json".
// The system never writes that file; it reads it leniently, field by field: any JSON object gives a
// draft, a missing or mistyped value takes its fallback, a list entry without its essential text is
// dropped, and an unfamiliar word of an enumeration is kept as written. Nothing here throws.
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "Platform/Worded.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class LabStatusCase { understanding, reading, asking, drafting, ready, filed, other };
enum class LabChangeCase { changed, new_, read, other };
enum class LabReadinessStateCase { code, person, assumed, open, other };
enum class LabRiskLevelCase { info, watch, high, other };

template <>
struct EnumWords<LabStatusCase> {
    static constexpr std::pair<LabStatusCase, std::string_view> cases[] = {
        {LabStatusCase::understanding, "understanding"}, {LabStatusCase::reading, "reading"},
        {LabStatusCase::asking, "asking"},               {LabStatusCase::drafting, "drafting"},
        {LabStatusCase::ready, "ready"},                 {LabStatusCase::filed, "filed"}};
    static constexpr LabStatusCase unknown = LabStatusCase::other;
};
template <>
struct EnumWords<LabChangeCase> {
    static constexpr std::pair<LabChangeCase, std::string_view> cases[] = {
        {LabChangeCase::changed, "changed"}, {LabChangeCase::new_, "new"}, {LabChangeCase::read, "read"}};
    static constexpr LabChangeCase unknown = LabChangeCase::other;
};
template <>
struct EnumWords<LabReadinessStateCase> {
    static constexpr std::pair<LabReadinessStateCase, std::string_view> cases[] = {
        {LabReadinessStateCase::code, "code"},
        {LabReadinessStateCase::person, "person"},
        {LabReadinessStateCase::assumed, "assumed"},
        {LabReadinessStateCase::open, "open"}};
    static constexpr LabReadinessStateCase unknown = LabReadinessStateCase::other;
};
template <>
struct EnumWords<LabRiskLevelCase> {
    static constexpr std::pair<LabRiskLevelCase, std::string_view> cases[] = {
        {LabRiskLevelCase::info, "info"}, {LabRiskLevelCase::watch, "watch"}, {LabRiskLevelCase::high, "high"}};
    static constexpr LabRiskLevelCase unknown = LabRiskLevelCase::other;
};

// A word of the draft's enumerations: a known case, or `other` carrying the text as written (the
// empty text when the file gave none). Words compare exactly, letter case counting.
template <class Self, class Case>
struct LabWord : Worded<Case> {
    LabWord() = default;
    LabWord(Case known) : Worded<Case>(known) {}
    LabWord(Worded<Case> worded) : Worded<Case>(std::move(worded)) {}
    static Self fromRaw(const std::optional<std::string>& raw) {
        return raw ? Self(Worded<Case>::of(*raw)) : Self(Case::other);
    }
    // The text an `other` carries (empty for a known case).
    const std::string& carried() const { return Worded<Case>::word; }
    bool operator==(const LabWord&) const = default;
};

struct LabStatus : LabWord<LabStatus, LabStatusCase> {
    using LabWord::LabWord;
    bool isFiled() const { return value == LabStatusCase::filed; }
    // As shown to the person: "Plan ready" for drafting, "Filing" for ready; an unfamiliar word
    // with "-" and "_" as spaces and its first character upper-cased; "Not started" for none.
    std::string word() const;
    bool operator==(const LabStatus&) const = default;
};

// The display words of the other enumerations are the summaries' (LabDraftSummary.cpp).
struct LabChange : LabWord<LabChange, LabChangeCase> {
    using LabWord::LabWord;
    std::string word() const;  // the word itself; "touched" for none
    bool operator==(const LabChange&) const = default;
};
struct LabReadinessState : LabWord<LabReadinessState, LabReadinessStateCase> {
    using LabWord::LabWord;
    // "From the code", "From you", "Assumed", "Open"; an unfamiliar word with its first character
    // upper-cased; "Open" for none.
    std::string word() const;
    bool isSettled() const;  // code, person and assumed
    bool operator==(const LabReadinessState&) const = default;
};
struct LabRiskLevel : LabWord<LabRiskLevel, LabRiskLevelCase> {
    using LabWord::LabWord;
    std::string word() const;  // the word itself; "risk" for none
    bool operator==(const LabRiskLevel&) const = default;
};

struct LabProgress;
struct LabTouchGroup;

struct LabTouch {
    std::optional<std::string> repo;
    std::optional<std::string> node;
    LabChange change;
    std::string why;
    std::vector<std::string> paths;
    bool operator==(const LabTouch&) const = default;
};

struct LabQuestion {
    std::optional<std::int64_t> round;
    std::optional<std::string> readiness;
    std::string text;  // never empty in a value read from a file
    std::vector<std::string> options;
    std::optional<std::string> recommended;
    std::optional<std::string> reason;
    std::optional<std::string> answer;  // none while unanswered
    bool operator==(const LabQuestion&) const = default;
    bool isAnswered() const { return answer.has_value(); }
};

struct LabReadiness {
    std::string id;
    std::string title;  // never empty in a value read from a file
    LabReadinessState state;
    std::string evidence;
    bool operator==(const LabReadiness&) const = default;
};

struct LabAssumption {
    std::optional<std::string> readiness;
    std::string text;  // never empty in a value read from a file
    bool operator==(const LabAssumption&) const = default;
};

struct LabRisk {
    std::optional<std::string> repo;
    std::optional<std::string> node;
    std::optional<std::string> risk;
    LabRiskLevel level;
    std::string note;  // never empty in a value read from a file
    bool operator==(const LabRisk&) const = default;
};

struct LabPlanLog {
    std::optional<std::string> key;
    std::string title;  // never empty in a value read from a file
    std::string summary;
    std::optional<std::string> size;
    std::vector<std::string> labels;
    std::optional<std::string> repo;
    std::vector<std::int64_t> blockedBy;  // positions in the plan's logs, counted from 0
    std::vector<std::string> acceptance;
    bool operator==(const LabPlanLog&) const = default;
};

struct LabPlan {
    struct Epic {
        std::optional<std::string> key;
        std::string title;  // never empty in a value read from a file
        std::string summary;
        bool operator==(const Epic&) const = default;
    };
    std::optional<Epic> epic;
    std::vector<LabPlanLog> logs;
    bool operator==(const LabPlan&) const = default;

    // The logs that block the log at `row`, as numbers counted from 1; a log naming itself or a
    // position outside the plan gets no blocker for it, and a row outside the plan gets none.
    std::vector<std::int64_t> blockers(std::int64_t row) const;
};

struct LabFiled {
    struct Log {
        std::string key;  // a plan log's key
        std::string ref;  // the reference of the log filed for it
        bool operator==(const Log&) const = default;
    };
    std::optional<std::string> epic;
    std::vector<Log> logs;
    bool operator==(const LabFiled&) const = default;
};

struct LabDraft {
    std::optional<std::int64_t> version;
    std::optional<std::string> mode;
    std::optional<std::string> depth;
    std::optional<std::string> slug;
    std::optional<std::string> repo;
    std::optional<std::string> source;
    std::string title;
    std::string pitch;
    LabStatus status;
    std::optional<Date> updatedAt;
    std::optional<bool> hasMap;
    std::vector<LabTouch> touches;
    std::vector<LabQuestion> questions;
    std::vector<LabReadiness> readiness;
    std::vector<LabAssumption> assumptions;
    std::vector<LabRisk> risks;
    std::optional<LabPlan> plan;
    std::optional<LabFiled> filed;

    bool operator==(const LabDraft&) const = default;

    // The draft in a file's bytes: none unless they parse as JSON whose top value is an object.
    static std::optional<LabDraft> decode(std::string_view bytes);
    // The draft read from a parsed JSON object; always succeeds.
    static LabDraft fromObject(const Json::Value& object);
    // An RFC 3339 date-time with a zone ("Z" or "+01:00"), with or without a fraction; none else.
    static std::optional<Date> date(std::string_view text);

    // The title trimmed; "New session" when nothing is left.
    std::string shownTitle() const;
    bool hasTitle() const;
    // The kind of idea: `mode` when present and not empty.
    std::optional<std::string> kind() const;

    // Summaries for the desktop application (LabDraftSummary.h).
    LabProgress progress() const;
    std::vector<LabTouchGroup> touchGroups() const;
    std::size_t settledCount() const;
    // The reference `log` was filed under: the first filed log with its key.
    std::optional<std::string> ref(const LabPlanLog& log) const;
    // The number at the end of a reference ("KEP-12" gives 12); none unless it is above 0.
    static std::optional<std::int64_t> number(std::string_view ref);
};

// The draft's value readers. Each takes a member that may be missing (nullptr) and never fails:
// what does not have the wanted shape counts as missing.
namespace LabLoose {

// A JSON string trimmed of Unicode white space; none when nothing is left or for any other value.
std::optional<std::string> text(const Json::Value* value);
// A JSON number (never a boolean) that is whole and below 10^15 in magnitude; a numeric string is
// not a number.
std::optional<std::int64_t> integer(const Json::Value* value);
// A JSON array's texts, entries that are not texts dropped; empty for anything else.
std::vector<std::string> texts(const Json::Value* value);
// A JSON array's objects, in order; empty for anything else.
std::vector<const Json::Value*> objects(const Json::Value* value);

}
