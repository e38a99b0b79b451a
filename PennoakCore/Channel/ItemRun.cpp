/*
 * Reads the service's loose JSON answer for an item run into ItemRun values, and merges a later
 * page of a run into a held run. ItemRun::read passes each nested array to its entry reader
 * through listOf or objectsOf, which drop rejected entries and keep the service's order.
 * Steps::read sorts its page by seq. appending depends on that order: it keeps the held steps and
 * adds only page steps whose seq is past the held last one. ItemRunRead wraps the item and the
 * optional run of the call's answer.
 */
#include "PennoakCore/Channel/ItemRun.h"

#include "Platform/LooseJSON.h"

#include <algorithm>

namespace Pennoak {
namespace {

// The entries of the array under `key` that `read` reads, in the service's order; no array is none.
template <class T, class Read>
std::vector<T> listOf(const LooseJSON& object, std::string_view key, Read read) {
    // Returns an empty vector when the key is absent or its value gives no list. An entry that
    // `read` returns nothing for is skipped, so the indices of the output need not match the
    // service's array.
    std::vector<T> out;
    auto* value = object[key];
    auto elements = value ? value->list() : std::nullopt;
    if (!elements) return out;
    for (const auto& element : *elements)
        if (auto entry = read(element)) out.push_back(std::move(*entry));
    return out;
}

// Entries of a list that must be objects at all.
template <class T, class Read>
std::vector<T> objectsOf(const LooseJSON& object, std::string_view key, Read read) {
    return listOf<T>(object, key, [&](const LooseJSON& element) -> std::optional<T> {
        // Non-object elements are filtered out here, so readers such as Log::read only index into
        // objects.
        if (!element.object()) return std::nullopt;
        return read(element);
    });
}

}

std::int64_t ItemRun::Steps::count(const StepKind& kind) const {
    // byKind is keyed by the wire word, so the lookup uses raw() and an unfamiliar kind still
    // finds its count.
    auto found = byKind.find(kind.raw());
    return found == byKind.end() ? 0 : found->second;
}

std::optional<ItemRun::Log> ItemRun::Log::read(const LooseJSON& value) {
    auto ref = Loose::words(value["ref"]);
    if (!ref) return std::nullopt;
    auto status = Loose::words(value["status"]);
    // id and title fall back to ref, so {"ref":"A-1"} reads as id "A-1", title "A-1", no status
    // and main false. status is kept only when fromRawValue yields one.
    return Log{Loose::words(value["id"]).value_or(*ref), *ref, Loose::words(value["title"]).value_or(*ref),
               status ? fromRawValue<Pennoak::Status>(*status) : std::nullopt, Loose::flag(value["main"]).value_or(false)};
}

std::optional<Url> ItemRun::PullRequest::webURL() const { return webLink(url); }

std::optional<ItemRun::PullRequest> ItemRun::PullRequest::read(const LooseJSON& value) {
    auto url = Loose::words(value["url"]);
    if (!url) return std::nullopt;
    auto state = Loose::words(value["state"]);
    // State::of keeps an unfamiliar word as written, so only a missing "state" leaves the state
    // absent.
    return PullRequest{*url, Loose::words(value["repo"]), Loose::integer(value["number"]),
                       state ? std::optional(State::of(*state)) : std::nullopt};
}

std::optional<ItemRun::Step> ItemRun::Step::read(const LooseJSON& value) {
    // Steps::read passes Step::read to listOf rather than objectsOf, so this reader does its own
    // object check.
    if (!value.object()) return std::nullopt;
    auto seq = Loose::integer(value["seq"]);
    if (!seq) return std::nullopt;
    // A missing kind reads as StepKind::of("") and a missing text as "", but a step without an
    // integer seq is dropped.
    return Step{*seq, StepKind::of(Loose::words(value["kind"]).value_or("")), Loose::words(value["text"]).value_or(""),
                Loose::date(value["at"])};
}

ItemRun::Steps ItemRun::Steps::read(const LooseJSON* value) {
    Steps page;
    if (auto* members = Loose::filledObject(value)) {
        // A byKind entry whose count is not an integer is skipped; the other kinds are kept.
        if (auto found = members->find("byKind"); found != members->end() && found->second.object())
            for (const auto& [kind, count] : *found->second.object())
                if (auto number = count.integer()) page.byKind.emplace(kind, *number);
        page.items = listOf<Step>(*value, "items", Step::read);
        // A stable sort keeps the service's order among equal seq values. lastSeq() and appending
        // rely on the items being in ascending seq.
        std::stable_sort(page.items.begin(), page.items.end(),
                         [](const Step& a, const Step& b) { return a.seq < b.seq; });
    }
    // With no counters sent, total and stored equal the number of steps read. For example, three
    // readable items and no "total" give total 3 and stored 3.
    auto read = std::int64_t(page.items.size());
    page.total = read;
    page.stored = read;
    // The counters are read for any object, including one that filledObject turned away, in which
    // case they fall back to their defaults. notStored defaults to 0, cap to 500, and nextAfter
    // stays absent.
    if (value && value->object()) {
        page.total = Loose::integer((*value)["total"]).value_or(read);
        page.stored = Loose::integer((*value)["stored"]).value_or(read);
        page.notStored = Loose::integer((*value)["notStored"]).value_or(0);
        page.cap = Loose::integer((*value)["cap"]).value_or(500);
        page.nextAfter = Loose::integer((*value)["nextAfter"]);
    }
    return page;
}

std::optional<ItemRun::Criterion> ItemRun::Criterion::read(const LooseJSON& value) {
    auto task = Loose::words(value["task"]);
    if (!task) return std::nullopt;
    auto state = Loose::words(value["state"]);
    // An unfamiliar or missing state becomes CriterionState::unknown rather than dropping the
    // criterion.
    auto known = state ? fromRawValue<CriterionState>(*state) : std::nullopt;
    return Criterion{Loose::words(value["log"]), *task, known.value_or(CriterionState::unknown),
                     Loose::words(value["evidence"]), Loose::flag(value["matched"]).value_or(false)};
}

std::optional<ItemRun::Screenshot> ItemRun::Screenshot::read(const LooseJSON& value) {
    auto id = Loose::words(value["id"]);
    if (!id) return std::nullopt;
    // filename falls back to the id, contentType to application/octet-stream, and size to 0.
    return Screenshot{*id,
                      Loose::words(value["filename"]).value_or(*id),
                      Loose::words(value["contentType"]).value_or("application/octet-stream"),
                      Loose::integer(value["size"]).value_or(0),
                      Loose::words(value["caption"]),
                      Loose::words(value["criterion"]),
                      Loose::words(value["uploadedBy"]),
                      Loose::date(value["createdAt"]),
                      Loose::flag(value["missing"]).value_or(false)};
}

std::optional<ItemRun> ItemRun::read(const LooseJSON& value) {
    if (!value.object()) return std::nullopt;
    auto id = Loose::words(value["id"]);
    if (!id) return std::nullopt;
    ItemRun run;
    run.id = *id;
    // A missing status reads as Status::of(""), while a missing state leaves the optional state
    // empty.
    run.status = Status::of(Loose::words(value["status"]).value_or(""));
    if (auto state = Loose::words(value["state"])) run.state = State::of(*state);
    run.summary = Loose::words(value["summary"]);
    run.mainLog = Loose::words(value["mainLog"]);
    run.openedBy = Loose::words(value["openedBy"]);
    run.logs = objectsOf<Log>(value, "logs", Log::read);
    run.openedAt = Loose::date(value["openedAt"]);
    run.closedAt = Loose::date(value["closedAt"]);
    run.updatedAt = Loose::date(value["updatedAt"]);
    run.reportedAt = Loose::date(value["reportedAt"]);
    run.pullRequests = objectsOf<PullRequest>(value, "pullRequests", PullRequest::read);
    // Steps::read takes the pointer itself, so an absent "steps" key still yields an empty page.
    run.steps = Steps::read(value["steps"]);
    run.criteria = objectsOf<Criterion>(value, "criteria", Criterion::read);
    run.risks = listOf<std::string>(value, "risks", [](const LooseJSON& e) { return e.words(); });
    run.touches = listOf<std::string>(value, "touches", [](const LooseJSON& e) { return e.words(); });
    run.screenshots = objectsOf<Screenshot>(value, "screenshots", Screenshot::read);
    // A session entry is read by WorkSession::read from the same object, with its "log" key added.
    // An entry that WorkSession::read rejects is dropped.
    run.sessions = objectsOf<Session>(value, "sessions", [](const LooseJSON& e) -> std::optional<Session> {
        auto session = WorkSession::read(e);
        if (!session) return std::nullopt;
        return Session{std::move(*session), Loose::words(e["log"])};
    });
    return run;
}

ItemRun ItemRun::appending(const ItemRun& page) const {
    // A page of another run replaces the held one whole.
    if (page.id != id) return page;
    ItemRun merged = page;
    // The page's counters, byKind and nextAfter replace the held ones. For steps, held seqs 1,2,3
    // and page seqs 3,4,5 merge to 1,2,3,4,5. With nothing held the mark is 0, so a page step with
    // seq 0 or below is left out.
    auto mark = steps.lastSeq().value_or(0);
    merged.steps.items = steps.items;
    for (const auto& step : page.steps.items)
        if (step.seq > mark) merged.steps.items.push_back(step);
    return merged;
}

bool isClosed(const ItemRun::Status& status) {
    return status.value == ItemRunStatus::merged || status.value == ItemRunStatus::done ||
           status.value == ItemRunStatus::dropped;
}

std::optional<ItemRunRead> ItemRunRead::read(const LooseJSON& value) {
    auto* members = Loose::filledObject(&value);
    // An answer holding either key reads, and each part is taken separately. An unreadable run
    // leaves run empty without failing the read.
    if (!members || (!members->contains("run") && !members->contains("item"))) return std::nullopt;
    auto* run = value["run"];
    return ItemRunRead{ChannelItem::make(value["item"]), run ? ItemRun::read(*run) : std::nullopt};
}

}
