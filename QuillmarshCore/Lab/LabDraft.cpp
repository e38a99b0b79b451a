/*
 * Turns the bytes of a draft file into a LabDraft without ever failing on content: decode parses
 * the JSON, and fromObject fills each field from its member through the LabLoose readers, which
 * treat a missing or mistyped value as absent. List members go through readEntries, which keeps
 * only the object entries of an array and lets a per-type reader drop those lacking their
 * essential text. Enumerations come through fromRaw, dates through date, and LabStatus::word gives
 * the status's display text.
 */
#include "QuillmarshCore/Lab/LabDraft.h"

#include "Platform/Json.h"
#include "Platform/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole numbers beyond this are not trusted: a double can no longer tell them from their neighbours.
constexpr double wholeLimit = 1e15;

// Returns a pointer into object, valid only while object lives; a non-object or a missing key
// gives nullptr, which every LabLoose reader takes as missing.
const Json::Value* member(const Json::Value& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Each field is read on its own, so a mistyped "paths" still leaves "repo" and "why"; a missing
// change becomes an other with empty text.
LabTouch readTouch(const Json::Value& object) {
    return {
        .repo = LabLoose::text(member(object, "repo")),
        .node = LabLoose::text(member(object, "node")),
        .change = LabChange::fromRaw(LabLoose::text(member(object, "change"))),
        .why = LabLoose::text(member(object, "why")).value_or(""),
        .paths = LabLoose::texts(member(object, "paths")),
    };
}

// Non-object entries are skipped before read sees them, and an empty result from read drops the
// entry; the kept entries stay in array order.
template <class Entry, class Read>
std::vector<Entry> readEntries(const Json::Value& object, const char* key, Read read) {
    std::vector<Entry> entries;
    for (const auto* entry : LabLoose::objects(member(object, key)))
        if (auto kept = read(*entry)) entries.push_back(std::move(*kept));
    return entries;
}

std::vector<LabTouch> readTouches(const Json::Value& object) {
    return readEntries<LabTouch>(object, "touches", [](const Json::Value& entry) -> std::optional<LabTouch> {
        auto touch = readTouch(entry);
        // A touch that names only a repository and a change says nothing about where it lands.
        if (!touch.node && touch.paths.empty() && touch.why.empty()) return std::nullopt;
        return touch;
    });
}

std::optional<LabQuestion> readQuestion(const Json::Value& entry) {
    auto text = LabLoose::text(member(entry, "text"));
    // The text is the only required member; every other member falls back to absent or empty.
    if (!text) return std::nullopt;
    return LabQuestion{
        .round = LabLoose::integer(member(entry, "round")),
        .readiness = LabLoose::text(member(entry, "readiness")),
        .text = std::move(*text),
        .options = LabLoose::texts(member(entry, "options")),
        .recommended = LabLoose::text(member(entry, "recommended")),
        .reason = LabLoose::text(member(entry, "reason")),
        .answer = LabLoose::text(member(entry, "answer")),
    };
}

std::optional<LabReadiness> readReadiness(const Json::Value& entry) {
    auto id = LabLoose::text(member(entry, "id")).value_or("");
    auto title = LabLoose::text(member(entry, "title")).value_or("");
    // An entry needs at least an id or a title; with only a title the id stays empty.
    if (id.empty() && title.empty()) return std::nullopt;
    // With an id of "error-handling" and no title, the title becomes "Error handling"; only the
    // first character is upper-cased.
    if (title.empty()) title = Text::withFirstUpper(replaced(id, '-', ' '));
    return LabReadiness{
        .id = std::move(id),
        .title = std::move(title),
        .state = LabReadinessState::fromRaw(LabLoose::text(member(entry, "state"))),
        .evidence = LabLoose::text(member(entry, "evidence")).value_or(""),
    };
}

std::optional<LabAssumption> readAssumption(const Json::Value& entry) {
    auto text = LabLoose::text(member(entry, "text"));
    if (!text) return std::nullopt;
    return LabAssumption{.readiness = LabLoose::text(member(entry, "readiness")), .text = std::move(*text)};
}

std::optional<LabRisk> readRisk(const Json::Value& entry) {
    auto note = LabLoose::text(member(entry, "note"));
    if (!note) return std::nullopt;
    return LabRisk{
        .repo = LabLoose::text(member(entry, "repo")),
        .node = LabLoose::text(member(entry, "node")),
        .risk = LabLoose::text(member(entry, "risk")),
        .level = LabRiskLevel::fromRaw(LabLoose::text(member(entry, "level"))),
        .note = std::move(*note),
    };
}

std::vector<std::int64_t> readIntegers(const Json::Value* value) {
    std::vector<std::int64_t> numbers;
    if (!value || !value->is_array()) return numbers;
    for (const auto& entry : *value)
        if (auto number = LabLoose::integer(&entry)) numbers.push_back(*number);
    return numbers;
}

std::optional<LabPlanLog> readPlanLog(const Json::Value& entry) {
    auto title = LabLoose::text(member(entry, "title"));
    if (!title) return std::nullopt;
    return LabPlanLog{
        .key = LabLoose::text(member(entry, "key")),
        .title = std::move(*title),
        .summary = LabLoose::text(member(entry, "summary")).value_or(""),
        .size = LabLoose::text(member(entry, "size")),
        .labels = LabLoose::texts(member(entry, "labels")),
        .repo = LabLoose::text(member(entry, "repo")),
        .blockedBy = readIntegers(member(entry, "blocked_by")),
        .acceptance = LabLoose::texts(member(entry, "acceptance")),
    };
}

std::optional<LabPlan> readPlan(const Json::Value* value) {
    if (!value || !value->is_object()) return std::nullopt;
    LabPlan plan;
    // An epic without a title is dropped, but the plan is still returned; an empty object gives a
    // plan with no epic and no logs.
    if (const auto* epic = member(*value, "epic"); epic && epic->is_object()) {
        if (auto title = LabLoose::text(member(*epic, "title")))
            plan.epic = LabPlan::Epic{
                .key = LabLoose::text(member(*epic, "key")),
                .title = std::move(*title),
                .summary = LabLoose::text(member(*epic, "summary")).value_or(""),
            };
    }
    plan.logs = readEntries<LabPlanLog>(*value, "logs", readPlanLog);
    return plan;
}

std::optional<LabFiled> readFiled(const Json::Value* value) {
    if (!value || !value->is_object()) return std::nullopt;
    return LabFiled{
        .epic = LabLoose::text(member(*value, "epic")),
        .logs = readEntries<LabFiled::Log>(*value, "logs", [](const Json::Value& entry) -> std::optional<LabFiled::Log> {
            auto key = LabLoose::text(member(entry, "key"));
            // LabDraft::ref finds a filed log by its key and returns its ref, so an entry lacking
            // either one is dropped.
            if (!key) return std::nullopt;
            auto ref = LabLoose::text(member(entry, "ref"));
            if (!ref) return std::nullopt;
            return LabFiled::Log{std::move(*key), std::move(*ref)};
        }),
    };
}

}

namespace LabLoose {

std::optional<std::string> text(const Json::Value* value) {
    if (!value || !value->is_string()) return std::nullopt;
    // Trimming comes before the emptiness test, so "  " counts as missing, the same as an absent
    // member.
    auto trimmed = Text::trimmed(value->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::int64_t> integer(const Json::Value* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer() || value->is_number_unsigned()) {
        // Integers too are held to the limit, so 10^15 written with or without a fraction reads alike.
        if (value->is_number_unsigned()) {
            auto number = value->get<std::uint64_t>();
            // For example, 999999999999999 passes, while 1000000000000000 gives none whether it
            // arrives as an integer or as 1e15.
            if (number >= std::uint64_t(wholeLimit)) return std::nullopt;
            return std::int64_t(number);
        }
        auto number = value->get<std::int64_t>();
        if (number >= std::int64_t(wholeLimit) || number <= -std::int64_t(wholeLimit)) return std::nullopt;
        return number;
    }
    if (!value->is_number_float()) return std::nullopt;
    double number = value->get<double>();
    // A float must be finite and whole: 3.0 gives 3, while 3.5 and 1e15 give none.
    if (!std::isfinite(number) || std::round(number) != number || std::fabs(number) >= wholeLimit) return std::nullopt;
    return std::int64_t(number);
}

std::vector<std::string> texts(const Json::Value* value) {
    std::vector<std::string> out;
    if (!value || !value->is_array()) return out;
    // Each entry goes through text, so numbers, nulls and blank strings in the array are dropped.
    for (const auto& entry : *value)
        if (auto read = text(&entry)) out.push_back(std::move(*read));
    return out;
}

std::vector<const Json::Value*> objects(const Json::Value* value) {
    std::vector<const Json::Value*> out;
    if (!value || !value->is_array()) return out;
    for (const auto& entry : *value)
        if (entry.is_object()) out.push_back(&entry);
    return out;
}

}

std::string LabStatus::word() const {
    switch (value) {
    case LabStatusCase::understanding: return "Understanding the idea";
    case LabStatusCase::reading: return "Reading your code";
    case LabStatusCase::asking: return "Questions";
    case LabStatusCase::drafting: return "Plan ready";
    case LabStatusCase::ready: return "Filing";
    case LabStatusCase::filed: return "Filed";
    case LabStatusCase::other: break;
    }
    // An other with no carried text means the status was missing; "needs_more-info" shows as
    // "Needs more info".
    if (carried().empty()) return "Not started";
    return Text::withFirstUpper(replaced(replaced(carried(), '-', ' '), '_', ' '));
}

std::optional<LabDraft> LabDraft::decode(std::string_view bytes) {
    auto parsed = Json::tryParse(bytes);
    // Bytes that fail to parse, or that parse to an array or a scalar, give none; from here on a
    // draft is always produced.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return fromObject(*parsed);
}

LabDraft LabDraft::fromObject(const Json::Value& object) {
    LabDraft draft;
    draft.version = LabLoose::integer(member(object, "version"));
    draft.mode = LabLoose::text(member(object, "mode"));
    draft.depth = LabLoose::text(member(object, "depth"));
    draft.slug = LabLoose::text(member(object, "slug"));
    draft.repo = LabLoose::text(member(object, "repo"));
    draft.source = LabLoose::text(member(object, "source"));
    draft.title = LabLoose::text(member(object, "title")).value_or("");
    draft.pitch = LabLoose::text(member(object, "pitch")).value_or("");
    draft.status = LabStatus::fromRaw(LabLoose::text(member(object, "status")));
    // An updated_at that is present but does not parse leaves updatedAt empty, exactly as if it
    // were missing.
    if (auto updated = LabLoose::text(member(object, "updated_at"))) draft.updatedAt = date(*updated);
    // Only a JSON boolean sets hasMap; a string such as "true" leaves it empty.
    if (const auto* map = member(object, "map"); map && map->is_boolean()) draft.hasMap = map->get<bool>();
    draft.touches = readTouches(object);
    draft.questions = readEntries<LabQuestion>(object, "questions", readQuestion);
    draft.readiness = readEntries<LabReadiness>(object, "readiness", readReadiness);
    draft.assumptions = readEntries<LabAssumption>(object, "assumptions", readAssumption);
    draft.risks = readEntries<LabRisk>(object, "risks", readRisk);
    draft.plan = readPlan(member(object, "plan"));
    draft.filed = readFiled(member(object, "filed"));
    return draft;
}

std::optional<Date> LabDraft::date(std::string_view text) {
    // The internet profile writes an offset with its colon; the shared reader also takes "+0100".
    if (!text.ends_with('Z')) {
        // Without a Z, the text must end in a signed offset with a colon: in "+01:00" the sign is
        // six from the end and the colon three from the end, while "+0100" fails because its third
        // character from the end is '1'. Text shorter than six characters is rejected before any
        // indexing.
        if (text.size() < 6 || text[text.size() - 3] != ':' || (text[text.size() - 6] != '+' && text[text.size() - 6] != '-'))
            return std::nullopt;
    }
    // The fraction is optional; everything before the zone is left to Iso8601::parse.
    return Iso8601::parse(text, Iso8601::Fraction::optional);
}

std::string LabDraft::shownTitle() const {
    auto shown = Text::trimmed(title);
    // The title is trimmed before the test, so a title of spaces shows as "New session", and
    // hasTitle agrees with that.
    return shown.empty() ? "New session" : shown;
}

bool LabDraft::hasTitle() const { return !Text::trimmed(title).empty(); }

std::optional<std::string> LabDraft::kind() const {
    // LabLoose::text never yields an empty string, so the empty test only matters for a mode set
    // in code.
    if (mode && !mode->empty()) return mode;
    return std::nullopt;
}
