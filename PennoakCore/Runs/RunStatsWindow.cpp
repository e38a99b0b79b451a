/*
 * Reads and writes a stats window: its two required dates, then its rounds and incidents through
 * lenientList, each element by its own fromJson. A round fails without runId, round or at, and an
 * incident fails when any key but runId is missing. Optional keys of rounds and sides go through
 * lenientMember with a fallback, and StatsRound adds its builder and reviewer sides into its own
 * figures.
 */
#include "PennoakCore/Runs/RunStatsWindow.h"

#include "Platform/LenientFields.h"
#include "Platform/Numbers.h"

namespace Pennoak {

StatsSide StatsSide::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    return {JsonFields::lenientMember<double>(v, "costUsd").value_or(0), JsonFields::lenientMember<std::int64_t>(v, "turns").value_or(0),
            JsonFields::lenientMember<double>(v, "durationMs").value_or(0), JsonFields::lenientMember<std::string>(v, "model"),
            JsonFields::lenientMember<std::string>(v, "verdict")};
}

Json::Value StatsSide::toJson() const {
    Json::Value out = {{"costUsd", costUsd}, {"turns", turns}, {"durationMs", durationMs}};
    Json::put(out, "model", model);
    Json::put(out, "verdict", verdict);
    return out;
}

// An absent side counts 0, so a builder costing 0.5 with no reviewer gives 0.5.
double StatsRound::costUsd() const { return (builder ? builder->costUsd : 0) + (reviewer ? reviewer->costUsd : 0); }

std::int64_t StatsRound::turns() const {
    // Saturating, so the sum stays at the int64 maximum instead of wrapping.
    return Numbers::saturatingSum(builder ? builder->turns : 0, reviewer ? reviewer->turns : 0);
}

double StatsRound::duration() const {
    return (builder ? builder->duration() : 0) + (reviewer ? reviewer->duration() : 0);
}

StatsRound StatsRound::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    StatsRound r;
    r.runId = Json::required<std::string>(v, "runId");
    r.round = Json::required<std::int64_t>(v, "round");
    r.at = Json::required<Date>(v, "at");
    // at is read before openedAt because openedAt falls back to it.
    r.openedAt = JsonFields::lenientMember<Date>(v, "openedAt").value_or(r.at);
    // An unfamiliar or unreadable word leaves Opened::unknown.
    r.opened = JsonFields::lenientMember<Opened>(v, "opened").value_or(Opened::unknown);
    r.account = JsonFields::lenientMember<std::string>(v, "account");
    // A side that is no object becomes absent rather than failing the round.
    r.builder = JsonFields::lenientMember<StatsSide>(v, "builder");
    r.reviewer = JsonFields::lenientMember<StatsSide>(v, "reviewer");
    r.handoff = JsonFields::lenientMember<bool>(v, "handoff").value_or(false);
    return r;
}

Json::Value StatsRound::toJson() const {
    Json::Value out = {{"runId", runId}, {"round", round}, {"handoff", handoff}};
    Json::put(out, "openedAt", openedAt);
    Json::put(out, "at", at);
    Json::put(out, "opened", opened);
    Json::put(out, "account", account);
    Json::put(out, "builder", builder);
    Json::put(out, "reviewer", reviewer);
    return out;
}

StatsIncident StatsIncident::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    StatsIncident i;
    // Any text is taken as a type; an unfamiliar word becomes Kind::unknown.
    i.type = Json::required<Kind>(v, "type");
    i.at = Json::required<Date>(v, "at");
    // runId alone may be missing or null.
    i.runId = Json::optional<std::string>(v, "runId");
    i.board = Json::required<std::string>(v, "board");
    i.ref = Json::required<std::string>(v, "ref");
    i.message = Json::required<std::string>(v, "message");
    return i;
}

Json::Value StatsIncident::toJson() const {
    Json::Value out = {{"board", board}, {"ref", ref}, {"message", message}};
    Json::put(out, "type", type);
    Json::put(out, "at", at);
    Json::put(out, "runId", runId);
    return out;
}

RunStatsWindow RunStatsWindow::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    // The window fails only on since or until; the lists fall back to defaults.
    return {Json::required<Date>(v, "since"), Json::required<Date>(v, "until"), JsonFields::lenientList<StatsRound>(v, "rounds"),
            JsonFields::lenientList<StatsIncident>(v, "incidents")};
}

Json::Value RunStatsWindow::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "since", since);
    Json::put(out, "until", until);
    Json::put(out, "rounds", rounds);
    Json::put(out, "incidents", incidents);
    return out;
}

}
