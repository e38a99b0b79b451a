/*
 * Checks the first-run progress record. fromJson reads each key on its own and drops wrong-typed
 * values or unknown words. toJson writes only what is set, and atLaunch only ever sets the
 * opened-automatically flag. Random records must survive a trip through compact JSON text.
 */
#include "QuillmarshCore/Workbench/FirstRunProgress.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using FirstRun::Progress;
using FirstRun::Step;

TEST(FirstRunProgress, ReadsEachKeyOnItsOwn) {
    struct Case {
        std::string name, json;
        // Starts from a default record, so an empty lambda means the JSON changed nothing.
        std::function<void(Progress&)> expected;  // applied to the fresh record
    };
    // Unknown words drop out, but pathSteps made only of unknown words stays present as an empty
    // list, and matching is case-sensitive. pathSteps keeps order and repeats, while
    // unwiredByChoice collapses repeats. A wrong-typed flag or a null is ignored. A filed entry
    // keeps its ref and takes defaults for wrong-typed fields, yet one non-object entry empties
    // the whole filed map.
    const Case cases[] = {
        {"empty", "{}", [](Progress&) {}},
        {"unfamiliar cloud", R"({"cloud": "maybe"})", [](Progress&) {}},
        {"later", R"({"cloud": "later"})", [](Progress& p) { p.cloud = Progress::Cloud::later; }},
        {"skipped with a stray word", R"({"skipped": ["repo", "stray", "lab"]})",
         [](Progress& p) { p.skipped = {Step::repo, Step::lab}; }},
        {"path of stray words", R"({"pathSteps": ["x", "Agents"]})", [](Progress& p) { p.pathSteps = std::vector<Step>{}; }},
        {"path keeps its order", R"({"pathSteps": ["lab", "agents", "lab"]})",
         [](Progress& p) { p.pathSteps = std::vector<Step>{Step::lab, Step::agents, Step::lab}; }},
        {"text for a flag", R"({"openedAutomatically": "yes", "began": true, "signUp": false})",
         [](Progress& p) { p.began = true, p.signUp = false; }},
        {"welcome ref only", R"({"filed": {"kep": {"welcomeRef": "KEP-1"}}})",
         [](Progress& p) { p.filed["kep"] = {"KEP-1", false}; }},
        {"odd filed fields", R"({"filed": {"kep": {"welcomeRef": 7, "realLog": "true"}}})",
         [](Progress& p) { p.filed["kep"] = {}; }},
        {"one filed entry no object", R"({"filed": {"kep": {"realLog": true}, "odd": 3}})", [](Progress&) {}},
        {"nulls", R"({"keyInTerminals": null, "unwiredByChoice": ["a", "a", "b"], "cloud": null})",
         [](Progress& p) { p.unwiredByChoice = {"a", "b"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Progress expected;
        c.expected(expected);
        EXPECT_EQ(Progress::fromJson(Json::parse(c.json)), expected);
    }
    // A record with nothing set opens automatically.
    EXPECT_TRUE(FirstRun::opensAutomatically(Progress::fromJson(Json::parse("{}"))));
    // A top-level array is not a record and throws.
    EXPECT_THROW(Progress::fromJson(Json::parse("[]")), Json::DecodeError);
}

TEST(FirstRunProgress, WritesOnlyWhatIsSet) {
    Progress progress;
    progress.filed["kep"] = {};
    auto json = progress.toJson();
    EXPECT_FALSE(json.contains("cloud") || json.contains("pathSteps") || json.contains("signUp"));
    // A default filed entry writes realLog false and leaves out the absent welcome ref.
    EXPECT_EQ(Json::compact(json["filed"]), R"({"kep":{"realLog":false}})");
}

TEST(FirstRunProgress, AtLaunchOnlyEverSetsTheFlag) {
    Progress fresh;
    // Without an automatic open the record comes back unchanged. With one, only the flag is set,
    // after which the record no longer opens automatically.
    EXPECT_EQ(FirstRun::atLaunch(fresh, false), fresh);
    EXPECT_TRUE(FirstRun::atLaunch(fresh, true).openedAutomatically);
    EXPECT_FALSE(FirstRun::opensAutomatically(FirstRun::atLaunch(fresh, true)));
    // An upgrading record is returned as is either way.
    auto opened = Progress::upgrading();
    EXPECT_EQ(FirstRun::atLaunch(opened, false), opened);
    EXPECT_EQ(FirstRun::atLaunch(opened, true), opened);
}

TEST(FirstRunProgress, AnyRecordRoundTrips) {
    // A fixed seed keeps the 300 records the same on every run.
    std::mt19937 random(79);
    auto coin = [&] { return random() % 2 == 0; };
    const Step steps[] = {Step::agents, Step::pennoak, Step::cloud, Step::repo, Step::firstLog, Step::lab};
    for (int round = 0; round < 300; ++round) {
        Progress p;
        p.openedAutomatically = coin(), p.labToured = coin(), p.began = coin();
        p.throughWelcome = coin(), p.pillHidden = coin(), p.keyInTerminals = coin();
        if (coin()) p.cloud = coin() ? Progress::Cloud::confirmed : Progress::Cloud::later;
        if (coin()) p.signUp = coin();
        for (auto step : steps)
            if (coin()) p.skipped.insert(step);
        if (coin()) {
            // emplace makes pathSteps present even when the loop adds nothing, so an empty list is
            // tested against an absent one.
            p.pathSteps.emplace();
            for (int n = random() % 8; n > 0; --n) p.pathSteps->push_back(steps[random() % 6]);
        }
        for (int n = random() % 3; n > 0; --n) p.unwiredByChoice.insert("login-" + std::to_string(random() % 5));
        for (int n = random() % 3; n > 0; --n)
            p.filed["board-" + std::to_string(random() % 4)] = {coin() ? std::optional<std::string>("KEP-1") : std::nullopt, coin()};
        EXPECT_EQ(Progress::fromJson(Json::parse(Json::compact(p.toJson()))), p);
    }
}

}
