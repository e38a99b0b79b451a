#pragma once
// A run store on a real account of the loopback server, signed in as a person whose organisation
// has unattended runs, with the store's clock fixed.
#include "QuillmarshCore/Account/AccountFixture.h"
#include "PennoakCore/Runs/RunSamples.h"
#include "QuillmarshCore/Runs/TarnRuns.h"

namespace RunsTesting {

using namespace AccountTesting;

inline std::string personJson(const std::string& id, bool agentRuns = true) {
    Json::Value org = {{"id", "org-1"}, {"name", "Acme"}, {"personal", false}};
    if (agentRuns) org["features"] = Json::Value::array({"agent_runs"});
    return Json::compact({{"user", {{"id", id}, {"name", "Ada"}}},
                          {"orgs", Json::Value::array({org})},
                          {"projects", Json::Value::array()}});
}

inline Json::Value summaryJson(const std::string& id, const std::string& status = "building", std::int64_t round = 1) {
    auto v = RunSamples::bareSummary();
    v["id"] = id;
    v["status"] = status;
    v["round"] = round;
    return v;
}

// A full record whose summary is `summaryJson` with a progress line and one comment, "c1".
inline Json::Value detailJson(const std::string& id, const std::string& status = "building", std::int64_t round = 1) {
    auto v = RunSamples::detail();
    v.update(summaryJson(id, status, round));
    v["progress"] = Json::parse(R"({"phase":"building","now":"Editing","updatedAt":"2026-03-01T10:00:00Z"})");
    v.erase("finishedAt");
    v["commentCount"] = 1;
    return v;
}

inline Json::Value listJson(const std::vector<Json::Value>& rows) {
    Json::Value runs = Json::Value::array();
    for (const auto& row : rows) runs.push_back(row);
    return {{"runs", runs}};
}

inline Pennoak::RunSummary summary(const std::string& id, const std::string& status = "building",
                                   std::int64_t round = 1) {
    return Pennoak::RunSummary::fromJson(summaryJson(id, status, round));
}
inline Pennoak::RunDetail detail(const std::string& id, const std::string& status = "building",
                                 std::int64_t round = 1) {
    return Pennoak::RunDetail::fromJson(detailJson(id, status, round));
}

inline const std::string runsPath = "/p/api/desktop/agent-runs";

struct RunsFixture : AccountFixture {
    Date now = *Iso8601::parse("2026-03-02T08:00:00Z");
    std::shared_ptr<TarnRuns> runs;

    explicit RunsFixture(bool signedIn = true) {
        route("GET /p/api/desktop/me", Reply{200, personJson("u1")});
        if (signedIn) signIn("tok", SignIn::Source::borrowed);
        runs = TarnRuns::make(main, account, [this] { return now; });
    }

    // The store's operations hold it while they run: let them end first, so that none outlives the test.
    ~RunsFixture() {
        main->runUntil([this] { return runs.use_count() == 1; }, std::chrono::seconds(10));
        runs.reset();
    }

    // Loads the list the service answers with `rows`.
    void loadList(const std::vector<Json::Value>& rows) {
        route("GET " + runsPath, json(listJson(rows)));
        finish(runs->loadList());
    }

    std::optional<std::int64_t> writes(const std::string& run) const {
        auto found = runs->writes().find(run);
        return found == runs->writes().end() ? std::nullopt : std::optional(found->second);
    }

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& run : runs->runs()) out.push_back(run.id);
        return out;
    }

    // Signs another person in on the same account (a new token, another user id).
    void switchPerson(const std::string& id) {
        route("GET /p/api/desktop/me", Reply{200, personJson(id)});
        vault->setBorrowedToken(host, "tok-" + id);
        auto answers = account->meAnswers();
        account->resume();
        waitFor([&] { return account->meAnswers() > answers; });
    }
};

}
