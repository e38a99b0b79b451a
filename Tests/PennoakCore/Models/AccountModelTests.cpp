// The person, boards and work answers.
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Person.h"
#include "PennoakCore/Models/Work.h"

#include "PennoakCore/ModelCases.h"
#include "PennoakCore/ModelSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// A Me answer with one org and the shared project sample; the Me key cases start from it.
Json::Value me() {
    Json::Value v = Json::parse(R"({
        "user":{"id":"u1","name":"Ada","email":"ada@example.com","timezone":"Europe/Berlin","timezoneAuto":true},
        "personalOrgId":"o0",
        "orgs":[{"id":"o1","name":"Acme","personal":false,"features":["agent_runs"]}]})");
    v["projects"] = Json::Value::array({ModelSamples::project()});
    return v;
}

// Each key's Kind says how a missing value, a null and the given mistyped value must decode under
// ModelCases::check.
TEST(Me, KeyCases) {
    // /orgs/0/features/0 is an array element, which with cannot remove, so for it only the null
    // and mistyped values must fail.
    ModelCases::check<Me>(me(), {
                                    {"/user", Kind::required, "Ada"},
                                    {"/user/id", Kind::required, 1},
                                    {"/user/email", Kind::optional, 1},
                                    {"/user/timezone", Kind::optional, 60},
                                    {"/user/timezoneAuto", Kind::optional, "true"},
                                    {"/personalOrgId", Kind::optional, 3},
                                    {"/orgs", Kind::required, Json::Value::object()},
                                    {"/orgs/0/personal", Kind::required, "no"},
                                    {"/orgs/0/features", Kind::optional, "agent_runs"},
                                    {"/orgs/0/features/0", Kind::required, 1},
                                    {"/projects", Kind::required, 1},
                                    {"/projects/0/orgName", Kind::required, 1},
                                });
}

TEST(Me, FeaturesAndMinimalUsers) {
    Me::Org org{"o1", "Acme", false, std::nullopt};
    // No feature list, an empty one and a differently cased word all give false; has compares
    // exactly and tolerates duplicates.
    EXPECT_FALSE(org.has(Me::agentRunsFeature));
    org.features = std::vector<std::string>{};
    EXPECT_FALSE(org.has("agent_runs"));
    org.features = std::vector<std::string>{"Agent_Runs"};
    EXPECT_FALSE(org.has("agent_runs"));
    org.features = std::vector<std::string>{"agent_runs", "agent_runs"};
    EXPECT_TRUE(org.has("agent_runs"));
    // Equality compares the feature lists themselves, not just whether has agrees.
    EXPECT_NE(org, (Me::Org{"o1", "Acme", false, std::vector<std::string>{"x", "agent_runs"}}));

    Me::User user{"u1", "Ada"};
    // Unset optional fields are left out of toJson rather than written as null.
    EXPECT_EQ(Json::compact(user.toJson()), R"({"id":"u1","name":"Ada"})");
    EXPECT_EQ(Me::User::fromJson(user.toJson()), user);
    // Only user, orgs and projects are needed; the rest decode as absent.
    auto minimal = Json::decode<Me>(Json::parse(R"({"user":{"id":"u1","name":"Ada"},"orgs":[],"projects":[]})"));
    EXPECT_EQ(minimal.user.timezoneAuto, std::nullopt);
    EXPECT_TRUE(minimal.orgs.empty() && minimal.projects.empty());
}

TEST(Me, AnOddUsageRecordNeverFailsTheOrganisation) {
    struct Case {
        std::string billing;
        std::optional<Me::Org::Billing> read;
    };
    // Billing is read best effort: anything but an object gives none, an object gives a Billing,
    // and itemsUsed counts only as a whole number, so "12" and 2.5 give an empty Billing.
    const Case cases[] = {
        {"", std::nullopt},
        {R"(,"billing":null)", std::nullopt},
        {R"(,"billing":"free")", std::nullopt},
        {R"(,"billing":{})", Me::Org::Billing{}},
        {R"(,"billing":{"itemsUsed":12,"plan":"team"})", Me::Org::Billing{12}},
        {R"(,"billing":{"itemsUsed":"12"})", Me::Org::Billing{}},
        {R"(,"billing":{"itemsUsed":2.5})", Me::Org::Billing{}},
    };
    for (const auto& c : cases) {
        // Each case splices its billing text in after personal:true.
        auto org = Me::Org::fromJson(Json::parse(R"({"id":"o1","name":"Acme","personal":true)" + c.billing + "}"));
        EXPECT_EQ(org.billing, c.read) << c.billing;
        // Each result survives a toJson and fromJson round trip unchanged.
        EXPECT_EQ(Me::Org::fromJson(org.toJson()), org) << c.billing;
    }
}

Json::Value board() {
    Json::Value v = Json::parse(R"({
        "members":[{"id":"u1","name":"Ada"}],
        "labels":[{"name":"auth","color":"red"}],
        "stats":{"members":[{"id":"u1","name":"Ada","active":2,"done":5}],
                 "myWeek":[{"date":"2026-03-02","added":3,"closed":2,"total":9}]},
        "repos":["acme/web"],"accent":"#00ff00"})");
    v["project"] = ModelSamples::project();
    // Two columns: in_progress with the item sample, and review with no items.
    v["columns"] =
        Json::Value::array({{{"status", "in_progress"}, {"items", Json::Value::array({ModelSamples::item()})}},
                            {{"status", "review"}, {"items", Json::Value::array()}}});
    return v;
}

TEST(Board, KeyCases) {
    // /columns/0/status is lenient: an unknown word decodes, as review does in the next test.
    ModelCases::check<Board>(board(), {
                                          {"/project", Kind::required, 1},
                                          {"/columns", Kind::required, Json::Value::object()},
                                          {"/columns/0/status", Kind::lenient, 1},
                                          {"/columns/0/items", Kind::required, 1},
                                          {"/columns/0/items/0/title", Kind::required, 1},
                                          {"/members", Kind::required, 1},
                                          {"/members/0/name", Kind::required, 1},
                                          {"/labels", Kind::required, 1},
                                          {"/labels/0/color", Kind::optional, 1},
                                          {"/stats", Kind::optional, 1},
                                          {"/stats/myWeek", Kind::required, 1},
                                          {"/stats/members/0/active", Kind::required, "2"},
                                          {"/stats/myWeek/0/total", Kind::required, "9"},
                                          {"/repos", Kind::optional, "acme/web"},
                                          {"/accent", Kind::optional, 1},
                                      });
}

TEST(Board, ColumnsAccentsLabelsAndCells) {
    auto decoded = Json::decode<Board>(board());
    ASSERT_EQ(decoded.columns.size(), 2u);
    // review is not a Status word this model knows, so it decodes to unknown.
    EXPECT_EQ(decoded.columns[1].status, Status::unknown);
    // The sent total of 9 is kept although the week's added 3 and closed 2 sum to 5.
    EXPECT_EQ(decoded.stats->myWeek[0].total, 9) << "taken as sent";

    decoded.accent.reset();
    // With no board accent, storedAccent falls back to the project's.
    EXPECT_EQ(decoded.storedAccent(), "#ff8800");
    decoded.project.accent.reset();
    EXPECT_EQ(decoded.storedAccent(), std::nullopt);
    decoded.accent = "";
    decoded.project.accent = "#ff8800";
    // An empty board accent is present, so it wins over the project's.
    EXPECT_EQ(decoded.storedAccent(), "");

    EXPECT_EQ((Board::Label{"auth"}), (Board::Label{"auth", std::nullopt}));
    EXPECT_NE((Board::Label{"auth"}), (Board::Label{"auth", "red"}));
    // make fills total with added plus closed, 3 + 2 = 5, unless a total is passed.
    EXPECT_EQ(ContribCell::make("2026-03-02", 3, 2).total, 5);
    EXPECT_EQ(ContribCell::make("2026-03-02", 3, 2, 9).total, 9);
    EXPECT_EQ((ContribCell{"2026-03-02", 3, 2}.total), 5) << "made member by member";
    // The id depends on the date alone, not on the counts.
    EXPECT_EQ(ContribCell::make("d", 1, 1).id(), ContribCell::make("d", 4, 4).id());
}

TEST(Work, KeyCases) {
    Json::Value work = {{"items", Json::Value::array({ModelSamples::item()})},
                        {"myWeek", Json::parse(R"([{"date":"d","added":1,"closed":0,"total":1}])")}};
    ModelCases::check<Work>(work, {
                                      {"/items", Kind::required, 1},
                                      {"/items/0/id", Kind::required, 1},
                                      {"/myWeek", Kind::optional, 1},
                                  });
    // myWeek is optional, yet an empty list and a missing key decode to different values.
    auto empty = Json::decode<Work>(ModelCases::with(work, "/myWeek", Json::Value::array()));
    EXPECT_EQ(empty.myWeek, std::vector<ContribCell>{});
    EXPECT_NE(empty, Json::decode<Work>(ModelCases::with(work, "/myWeek", std::nullopt)));

    Json::Value contributions = Json::parse(R"({"days":["d1","d2","d3","d4","d5","d6","d7"],
        "people":[{"id":"u1","name":"Ada","cells":[{"date":"d1","added":1,"closed":0,"total":1}],
                   "added":10,"closed":0}]})");
    // added and closed must be numbers; a string or a boolean fails.
    ModelCases::check<Contributions>(contributions, {
                                                        {"/days", Kind::required, "d1"},
                                                        {"/people", Kind::required, 1},
                                                        {"/people/0/cells", Kind::required, 1},
                                                        {"/people/0/added", Kind::required, "10"},
                                                        {"/people/0/closed", Kind::required, false},
                                                    });
    // added 10 is kept even though the one cell adds only 1.
    EXPECT_EQ(Json::decode<Contributions>(contributions).people[0].added, 10) << "taken as sent";

    Json::Value mine = {{"days", contributions["days"]}, {"person", contributions["people"][0]}, {"boards", 3}};
    // boards must be a number; the string "3" fails.
    ModelCases::check<MyContributions>(mine, {
                                                 {"/person", Kind::required, 1},
                                                 {"/boards", Kind::required, "3"},
                                             });
}

TEST(Work, ContributionSumsWhenNotGiven) {
    std::vector<ContribCell> cells{ContribCell::make("a", 1, 0), ContribCell::make("b", 2, 1),
                                   ContribCell::make("c", 3, 0)};
    auto person = Contributions::Person::make("u1", "Ada", cells);
    // Without an explicit value, added sums the cells, 1 + 2 + 3 = 6, and closed sums 0 + 1 + 0 =
    // 1.
    EXPECT_EQ(person.added, 6);
    EXPECT_EQ(person.closed, 1);
    EXPECT_EQ(Contributions::Person::make("u1", "Ada", cells, 10).added, 10);
    // No cells give zero sums.
    EXPECT_EQ(Contributions::Person::make("u1", "Ada", {}).closed, 0);
    // Aggregate initialisation sums the same way as make.
    Contributions::Person memberwise{"u1", "Ada", cells};
    EXPECT_EQ(memberwise.added, 6);
    EXPECT_EQ(memberwise.closed, 1);
}

TEST(DoneWork, KeyCases) {
    // since carries fractional seconds, which must decode.
    Json::Value done = Json::parse(R"({"days":7,"since":"2026-03-01T00:00:00.125Z","truncated":true})");
    done["items"] = Json::Value::array({{{"item", ModelSamples::item()},
                                         {"doneAt", "2026-03-03T11:00:00Z"},
                                         {"doneBy", {{"id", "u1"}, {"name", "Ada"}}},
                                         {"actor", "Ada"},
                                         {"agent", false}}});
    // A date-only since counts as mistyped and must fail.
    ModelCases::check<DoneWork>(done, {
                                          {"/days", Kind::required, "7"},
                                          {"/since", Kind::required, "2026-03-01"},
                                          {"/truncated", Kind::required, 1},
                                          {"/items", Kind::required, 1},
                                          {"/items/0/item", Kind::required, 1},
                                          {"/items/0/doneAt", Kind::required, 1},
                                          {"/items/0/doneBy", Kind::optional, "Ada"},
                                          {"/items/0/actor", Kind::optional, 1},
                                          {"/items/0/agent", Kind::required, "no"},
                                      });
    auto decoded = Json::decode<DoneWork>(done);
    // A done item's id is its item's id.
    EXPECT_EQ(decoded.items[0].id(), "i12");
    auto none = Json::decode<DoneWork>(
        Json::parse(R"({"days":7,"since":"2026-03-01T00:00:00Z","truncated":false,"items":[]})"));
    EXPECT_TRUE(none.items.empty());
}

}
