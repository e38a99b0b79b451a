/*
 * Builds the JSON samples that the run tests decode or send as replies. Each richer sample starts
 * from a smaller one and adds keys with update: summary grows from bareSummary, and detail grows
 * from summary. The endpoint tests depend on specific values in them, such as id "r1", the
 * holder's runner and nextSeq 2. Every function parses fresh text, so callers can change the
 * returned value freely.
 */
#pragma once
// Valid run answers shared by the run model and run endpoint tests.
#include "Platform/Json.h"

namespace RunSamples {

// A run summary with only its eleven required keys.
inline Json::Value bareSummary() {
    // The id "r1" and the item's board and number match the paths and assertions in the endpoint
    // tests.
    return Json::parse(R"({"id":"r1","status":"building","round":1,
        "item":{"ref":"KEP-12","number":12,"title":"Fix login","url":"https://p.example/b/alpha/12"},
        "board":{"slug":"alpha","name":"Alpha","orgId":"o1"},"escalatedBy":"Ada","openDecisions":0,
        "reviewers":[],"commentCount":0,"createdAt":"2026-03-01T09:00:00Z","updatedAt":"2026-03-01T10:00:00Z"})");
}

// A run summary with every key.
inline Json::Value summary() {
    Json::Value v = bareSummary();
    // Reviewers also appear in the bare sample as an empty list; here they are given again with
    // one entry.
    v.update(
        Json::parse(R"({"runner":"mac-mini","pr":{"url":"https://gh.example/o/web/pull/4","repo":"o/web","number":4},
        "repos":["o/web","o/api"],
        "prs":[{"repo":"o/web","url":"https://gh.example/o/web/pull/4","number":4,"baseBranch":"main","branch":"kep-12",
                "headSha":"abc","ci":{"state":"passing"},"ciCheckedAt":"2026-03-01T10:00:00Z","mergedAt":"2026-03-01T11:00:00Z"}],
        "outcome":"needs_person","outcomeReason":"Which cache?",
        "progress":{"phase":"building","now":"Editing a.c","updatedAt":"2026-03-01T10:00:00Z"},
        "verdict":{"verdict":"pass","summary":"Good","round":1},"ci":"pending",
        "criteria":{"met":1,"notMet":0,"disputed":0,"total":1},
        "reviewers":[{"id":"u2","name":"Bo"}],
        "group":{"kind":"epic","items":[{"ref":"KEP-13","number":13,"title":"T","url":"https://p.example/b/alpha/13",
                 "position":1,"status":"built"}]},
        "waitingOn":["a runner"],"merge":{"requestedAt":"2026-03-01T10:30:00Z","merging":true},
        "escalatedById":"u1","labels":["auth"],"assignees":[{"id":"u1","name":"Ada"}],
        "finishedAt":"2026-03-01T12:00:00Z",
        "stats":{"rounds":2,"sentBack":{"reviewer":1,"person":0},"costUsd":1.5,"turns":40,"durationMs":60000.5}})"));
    return v;
}

// A send-back block that allows sending back without a note, with empty decision and comment
// lists.
inline Json::Value sendBack() {
    return Json::parse(
        R"({"allowed":true,"noteRequired":false,"since":"2026-03-01T09:00:00Z","decisions":[],"comments":[]})");
}

// A run detail holding every record once.
inline Json::Value detail() {
    Json::Value v = summary();
    // The holder's runner "mac-mini" is what the agentRun row in the endpoint tests reads back.
    v.update(Json::parse(R"({
        "package":{"version":1,"summary":"S","criteria":[{"id":"c1","text":"T","state":"met"}],"videos":[],"gates":[],
                   "ci":{"state":"none"},"changes":{"files":[]}},
        "packageRound":1,
        "rounds":[{"round":1,"startedAt":"2026-03-01T09:00:00Z","endedAt":"2026-03-01T10:00:00Z",
                   "instructions":{"source":"person","by":"Ada","note":"N","decisions":[{"id":"d1","question":"Q","answer":"A","note":""}],
                                   "comments":[{"author":"Ada","body":"B"}]},
                   "builder":{"durationMs":1000,"turns":3,"model":"m","costUsd":0.5,"summary":"Built"},
                   "reviewer":{"durationMs":500,"turns":2,"model":"m","costUsd":0.25,"verdict":"changes_requested","summary":"Fix",
                               "requiredChanges":["Add a test"],"advice":["Split it"],"unsure":["Naming"],
                               "perLog":[{"ref":"KEP-13","verdict":"pass","requiredChanges":[]}]},
                   "heads":[{"repo":"o/web","branch":"kep-12","headSha":"abc"}]}],
        "decisions":[{"id":"d1","question":"Q","context":"C","options":["A","B"],
                      "answer":{"answer":"A","note":"","by":"Ada","at":"2026-03-01T09:30:00Z"}}],
        "artifacts":[{"id":"a1","filename":"s.png","contentType":"image/png","size":10,"url":"/files/a1"}],
        "comments":[{"id":"c1","author":{"id":"u1","name":"Ada"},"body":"B","ref":"tab:run","createdAt":"2026-03-01T09:40:00Z","mine":true}],
        "failure":"Broke","approvedBy":{"id":"u1","name":"Ada"},"approvedAt":"2026-03-01T11:00:00Z",
        "cancelledBy":{"id":"u2","name":"Bo"},"cancelledAt":"2026-03-01T11:30:00Z","mergedAt":"2026-03-01T11:45:00Z",
        "totals":{"durationMs":1500,"turns":5,"costUsd":0.75},
        "repoStates":[{"repo":"o/web","baseBranch":"main","branch":"kep-12","headSha":"abc",
                       "pr":{"url":"https://gh.example/o/web/pull/4","number":4},"mergedAt":"2026-03-01T11:45:00Z"}],
        "holder":{"runner":"mac-mini","claimedAt":"2026-03-01T09:00:00Z","leaseExpiresAt":"2026-03-01T09:10:00Z"}})"));
    // Assigned after the update rather than written into the text above, so the same sendBack
    // sample is reused.
    v["sendBack"] = sendBack();
    return v;
}

// A progress page holding every record once, each always-sent key with a value.
inline Json::Value progress() {
    // nextSeq is 2 and the only event has seq 1, matching the agentRunProgress row. Each key that
    // may be null carries a value here, which the nullable checks depend on.
    return Json::parse(R"({"round":2,"phase":"building",
        "phases":[{"key":"setup","label":"Setting up","state":"done","startedAt":"2026-03-01T09:00:00Z","endedAt":"2026-03-01T09:01:00Z"}],
        "now":{"text":"Editing a.c","at":"2026-03-01T09:02:00Z"},
        "gates":[{"name":"unit","repo":"o/web","result":"running","durationMs":1200,"at":"2026-03-01T09:03:00Z"}],
        "repos":[{"repo":"o/web","branch":"kep-12","pr":{"url":"https://gh.example/o/web/pull/4","number":4},"ci":"pending"}],
        "totals":{"elapsedMs":60000,"turns":4,"costUsd":0.5,"account":"a1","accountLabel":"Work","startedAt":"2026-03-01T09:00:00Z",
                  "at":"2026-03-01T09:02:00Z"},
        "criteria":[{"id":"c1","text":"Logs in"}],
        "events":[{"seq":1,"round":2,"at":"2026-03-01T09:00:00Z","kind":"phase","text":"Started"}],
        "nextSeq":2,"updatedAt":"2026-03-01T09:02:00Z",
        "logs":[{"ref":"KEP-12","title":"Fix login","state":"active","at":"2026-03-01T09:00:00Z"}]})");
}

}
