/*
 * Reads and writes the live progress page of a run and each of its parts, gives phase words their
 * display text, and folds a newer page into a held one. Each fromJson reads through required,
 * decodeNullable or, for logs alone, valueOr with an empty list, and each toJson writes the same
 * keys back through put. Both fromJson and merging sort events by seq, so a page's events stay
 * ascending, which the trim in merging relies on to keep the latest ones.
 */
#include "PennoakCore/Runs/RunProgress.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"
#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace Pennoak {

using Json::decodeNullable;
using Json::put;
using Json::required;
using Json::valueOr;

// Each named key returns inside the switch; unknown, and any value outside the enum, leaves it and
// reads "Working".
std::string label(PhaseKey key) {
    switch (key) {
    case PhaseKey::setup: return "Setting up";
    case PhaseKey::reading: return "Reading the log";
    case PhaseKey::building: return "Building";
    case PhaseKey::checking: return "Checking";
    case PhaseKey::evidence: return "Recording evidence";
    case PhaseKey::pr: return "PR opened";
    case PhaseKey::ci: return "Waiting for CI";
    case PhaseKey::reviewing: return "Reviewing";
    case PhaseKey::ready: return "Ready for review";
    case PhaseKey::needsPerson: return "Needs a person";
    case PhaseKey::unknown: break;
    }
    return "Working";
}

// A known word gives its label, so "needs_person" reads "Needs a person"; any other word is
// spelled out, so "merge_queue" becomes "Merge Queue".
std::string phaseLabel(std::string_view word) {
    // The unknown test sends the word "unknown" to the spelling below, giving "Unknown" rather
    // than label's "Working".
    if (auto key = fromRawValue<PhaseKey>(word); key && *key != PhaseKey::unknown) return label(*key);
    std::string spaced(word);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::string out;
    bool wordStart = true;
    // Whitespace starts a new word; within a word only the first character is uppercased and the
    // rest lowercased, so "MERGE_queue" gives "Merge Queue".
    for (auto character : Text::characters(spaced)) {
        if (Text::isWhiteSpace(character)) {
            out += character;
            wordStart = true;
        } else {
            out += wordStart ? Text::uppercased(character) : Text::lowercased(character);
            wordStart = false;
        }
    }
    return out;
}

// Pennoak:: is needed because the parameter label hides the free function; make(PhaseKey::ci,
// nullopt, ...) gets "Waiting for CI".
RunProgress::Phase RunProgress::Phase::make(PhaseKey key, std::optional<std::string> label, PhaseState state,
                                            std::optional<Date> startedAt, std::optional<Date> endedAt) {
    return {key, label ? std::move(*label) : Pennoak::label(key), state, startedAt, endedAt};
}

// For key ci and label "Waiting for CI" the id is "ci-Waiting for CI".
std::string RunProgress::Phase::id() const { return std::string(rawValue(key)) + "-" + label; }

// Unlike make, a page's phase must carry its own label.
RunProgress::Phase RunProgress::Phase::fromJson(const Json::Value& v) {
    return {required<PhaseKey>(v, "key"), required<std::string>(v, "label"), required<PhaseState>(v, "state"),
            decodeNullable<Date>(v, "startedAt"), decodeNullable<Date>(v, "endedAt")};
}

Json::Value RunProgress::Phase::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "key", key);
    put(out, "label", label);
    put(out, "state", state);
    put(out, "startedAt", startedAt);
    put(out, "endedAt", endedAt);
    return out;
}

RunProgress::Now RunProgress::Now::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "text"), required<Date>(v, "at")};
}

Json::Value RunProgress::Now::toJson() const {
    Json::Value out = {{"text", text}};
    put(out, "at", at);
    return out;
}

RunProgress::Gate RunProgress::Gate::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "name"), decodeNullable<std::string>(v, "repo"), required<GateResult>(v, "result"),
            decodeNullable<std::int64_t>(v, "durationMs"), required<Date>(v, "at")};
}

Json::Value RunProgress::Gate::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "name", name);
    put(out, "repo", repo);
    put(out, "result", result);
    put(out, "durationMs", durationMs);
    put(out, "at", at);
    return out;
}

RunProgress::Repo RunProgress::Repo::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "repo"), decodeNullable<std::string>(v, "branch"), decodeNullable<PRRef>(v, "pr"),
            decodeNullable<CIState>(v, "ci")};
}

Json::Value RunProgress::Repo::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "repo", repo);
    put(out, "branch", branch);
    put(out, "pr", pr);
    put(out, "ci", ci);
    return out;
}

// Not live returns elapsedMs whatever now is. Live, with elapsedMs 5000 and now - at counting
// 2000, gives 7000; a now before at adds 0, so the figure never drops below elapsedMs.
std::int64_t RunProgress::Totals::elapsedMsAt(Date now, bool live) const {
    if (!live) return elapsedMs;
    return elapsedMs + std::max<std::int64_t>(0, (now - at).count());
}

RunProgress::Totals RunProgress::Totals::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "elapsedMs"),
            required<std::int64_t>(v, "turns"),
            required<double>(v, "costUsd"),
            decodeNullable<std::string>(v, "account"),
            decodeNullable<std::string>(v, "accountLabel"),
            decodeNullable<Date>(v, "startedAt"),
            required<Date>(v, "at")};
}

Json::Value RunProgress::Totals::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "elapsedMs", elapsedMs);
    put(out, "turns", turns);
    put(out, "costUsd", costUsd);
    put(out, "account", account);
    put(out, "accountLabel", accountLabel);
    put(out, "startedAt", startedAt);
    put(out, "at", at);
    return out;
}

RunProgress::Criterion RunProgress::Criterion::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "text")};
}

Json::Value RunProgress::Criterion::toJson() const { return {{"id", id}, {"text", text}}; }

RunProgress::Event RunProgress::Event::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "seq"), required<std::int64_t>(v, "round"), required<Date>(v, "at"),
            required<std::string>(v, "kind"), required<std::string>(v, "text")};
}

Json::Value RunProgress::Event::toJson() const {
    Json::Value out = {{"seq", seq}, {"round", round}, {"kind", kind}, {"text", text}};
    put(out, "at", at);
    return out;
}

namespace {

// Stable, so events that share a seq keep the order they were pushed in.
void sortBySeq(std::vector<RunProgress::Event>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const RunProgress::Event& a, const RunProgress::Event& b) { return a.seq < b.seq; });
}

}

// Example: held seqs 1 to 200 with nextSeq 201, and newer holding 199 to 203 with nextSeq 204: 199
// and 200 keep their held copies, 201 to 203 are appended, the 203 events lose seqs 1 to 3, and
// nextSeq becomes 204.
RunProgress RunProgress::merging(const RunProgress& newer) const {
    RunProgress merged = newer;
    // Only this page's seqs are looked up, so a held copy wins over newer's.
    std::set<std::int64_t> held;
    for (const auto& event : events) held.insert(event.seq);
    merged.events = events;
    for (const auto& event : newer.events)
        if (!held.contains(event.seq)) merged.events.push_back(event);
    sortBySeq(merged.events);
    // After the sort the front holds the lowest seqs, so erasing it keeps the latest eventLimit
    // events.
    if (merged.events.size() > eventLimit)
        merged.events.erase(merged.events.begin(), merged.events.end() - std::ptrdiff_t(eventLimit));
    // The larger value, so an older reply folded in later never moves the next request back.
    merged.nextSeq = std::max(nextSeq, newer.nextSeq);
    return merged;
}

// The braced values follow RunProgress's member order; a missing logs key gives no logs, and
// events are sorted so the ascending order holds whatever order the service sent.
RunProgress RunProgress::fromJson(const Json::Value& v) {
    RunProgress page{required<std::int64_t>(v, "round"),        decodeNullable<PhaseKey>(v, "phase"),
                     required<std::vector<Phase>>(v, "phases"), decodeNullable<Now>(v, "now"),
                     required<std::vector<Gate>>(v, "gates"),   required<std::vector<Repo>>(v, "repos"),
                     decodeNullable<Totals>(v, "totals"),       required<std::vector<Criterion>>(v, "criteria"),
                     required<std::vector<Event>>(v, "events"), required<std::int64_t>(v, "nextSeq"),
                     decodeNullable<Date>(v, "updatedAt"),      valueOr<std::vector<LogProgress>>(v, "logs", {})};
    sortBySeq(page.events);
    return page;
}

Json::Value RunProgress::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "round", round);
    put(out, "phase", phase);
    put(out, "phases", phases);
    put(out, "now", now);
    put(out, "gates", gates);
    put(out, "repos", repos);
    put(out, "totals", totals);
    put(out, "criteria", criteria);
    put(out, "events", events);
    put(out, "nextSeq", nextSeq);
    put(out, "updatedAt", updatedAt);
    put(out, "logs", logs);
    return out;
}

}
