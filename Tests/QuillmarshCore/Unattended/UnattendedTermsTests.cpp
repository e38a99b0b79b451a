/*
 * Tests Consent, the record of what a user agreed to for unattended builds, and Terms, the grouped
 * sentences shown before agreeing. Consent reads its JSON key by key. Unknown access or origin
 * values fall back to a default, while wrong types throw Json::DecodeError, and what it writes
 * reads back equal. covers decides whether a stored Consent still applies to a build's widenings
 * and origin. terms and fullTerms build five groups in a fixed order, with lines chosen by
 * publishing, local servers, access, branch, remote and the listeners found.
 */
#include "QuillmarshCore/Unattended/UnattendedTerms.h"

#include "Platform/Json.h"
#include "Platform/TarnJSON.h"

#include <gtest/gtest.h>

namespace {

using namespace Unattended;
using Kind = Terms::Group::Kind;
using List = std::vector<std::string>;

// The order terms must give its groups in; the tests compare groups to it by position.
constexpr Kind allKinds[] = {Kind::does, Kind::held, Kind::asks, Kind::guarded, Kind::outside};

// Relies on group(kind) returning a group; each Terms checked here holds all five kinds.
const List& lines(const Terms& terms, Kind kind) { return terms.group(kind)->lines; }

// An empty object gives a default Consent whose at encodes as time zero. access is full only for
// the string full and otherwise sandboxed, even for a number or null. origin is nullopt for an
// unknown name, a number or a missing key. Other keys of the wrong type, and a top-level array,
// throw DecodeError.
TEST(UnattendedConsent, ReadsKeyByKey) {
    auto read = [](const char* text) { return Consent::fromJson(Json::parse(text)); };
    auto empty = read("{}");
    EXPECT_EQ(empty, Consent{});
    EXPECT_EQ(TarnJSON::encode(empty.at), "1970-01-01T00:00:00Z");
    for (const char* access : {R"({"access": "root"})", R"({"access": 1})", R"({"access": null})"})
        EXPECT_EQ(read(access).access, Access::sandboxed) << access;
    EXPECT_EQ(read(R"({"access": "full"})").access, Access::full);
    for (const char* origin : {R"({"origin": "gitlab"})", R"({"origin": 1})", "{}"})
        EXPECT_EQ(read(origin).origin, std::nullopt) << origin;
    for (const char* failing : {R"({"version": "3"})", R"({"publishes": "yes"})", R"({"localServers": 1})",
                                R"({"at": "yesterday"})", R"({"widenings": ["a", 2]})", R"([])"})
        EXPECT_THROW(read(failing), Json::DecodeError) << failing;

    // Fields go in order: version, publishes, localServers, access, at, widenings, origin. Writing
    // then reading gives back an equal Consent.
    Consent given{
        3, true, false, Access::full, Date{} + std::chrono::seconds(1'700'000'000), {"w1", "w2"}, Remote::Kind::github};
    auto written = given.toJson();
    EXPECT_EQ(written, Json::parse(R"({"version": 3, "publishes": true, "localServers": false, "access": "full",
        "at": "2023-11-14T22:13:20Z", "widenings": ["w1", "w2"], "origin": "github"})"));
    EXPECT_EQ(Consent::fromJson(written), given);
    EXPECT_EQ(Consent{}.toJson().size(), 6u);  // all six keys; no origin when none was recorded
}

// covers compares widenings as an ordered list, so reordering or dropping one fails. The recorded
// origin must equal the build's, and an unrecorded origin never matches. Version 2 fails where 3
// passes. publishes, access and localServers play no part, as the last case shows.
TEST(UnattendedConsent, CoversOnlyTheSameTermsWidenings) {
    Consent consent;
    consent.version = 3;
    consent.widenings = {"a", "b"};
    consent.origin = Remote::Kind::local;
    EXPECT_TRUE(consent.covers({"a", "b"}, Remote::Kind::local));
    EXPECT_FALSE(consent.covers({"b", "a"}, Remote::Kind::local));
    EXPECT_FALSE(consent.covers({"a"}, Remote::Kind::local));
    // Terms that said no GitHub login is involved don't cover a build that would get it.
    EXPECT_FALSE(consent.covers({"a", "b"}, Remote::Kind::github));

    auto older = consent;
    older.version = 2;
    EXPECT_FALSE(older.covers({"a", "b"}, Remote::Kind::local));
    auto unrecorded = consent;
    unrecorded.origin.reset();
    EXPECT_FALSE(unrecorded.covers({"a", "b"}, Remote::Kind::local));
    auto others = consent;
    others.publishes = !others.publishes;
    others.access = Access::full;
    others.localServers = true;
    EXPECT_TRUE(others.covers({"a", "b"}, Remote::Kind::local));
}

TEST(UnattendedTerms, FiveGroupsInOrder) {
    // With full access, the widenings and listeners passed are dropped. That is why terms, given
    // {"w"} and a listener, equals fullTerms, which takes only publishing, branch and remote.
    auto sandboxed = terms(true, true, Access::sandboxed, "release", Remote::github(), {"w"}, {});
    auto full = terms(true, true, Access::full, "release", Remote::github(), {"w"}, {"3000 (node)"});
    EXPECT_EQ(full, fullTerms(true, "release", Remote::github()));
    for (const auto* built : {&sandboxed, &full}) {
        ASSERT_EQ(built->groups.size(), 5u);
        for (std::size_t index = 0; index < 5; ++index) {
            EXPECT_EQ(built->groups[index].kind, allKinds[index]);
            EXPECT_EQ(built->group(allKinds[index]), &built->groups[index]);
        }
    }
    // The last group's title depends on access: Not covered when sandboxed, Left to you with full
    // access.
    EXPECT_EQ(sandboxed.groups[4].title, "Not covered");
    EXPECT_EQ(full.groups[4].title, "Left to you");
    EXPECT_EQ(sandboxed.widenings, List{"w"});
    EXPECT_TRUE(full.widenings.empty());
    EXPECT_EQ(sandboxed.takingOver, takingOver);
    EXPECT_EQ(full.takingOver, takingOverFull);
    EXPECT_EQ(rawValue(Kind::guarded), "guarded");
    // A sandboxed GitHub build with local servers reaches three hosts, and its fourth does line
    // says so.
    EXPECT_EQ(lines(sandboxed, Kind::does)[3],
              "Reaches github.com, api.github.com, registry.npmjs.org, and no other host.");
    // The branch given, release, is added after the fixed protected names develop, main, master
    // and demo.
    EXPECT_EQ(lines(full, Kind::held)[1], "A pre-push hook refuses develop, main, master, demo, release, and forced "
                                          "pushes and --no-verify are refused by the words of the command.");
}

// Listeners 3000 to 3014 make fifteen entries. Up to fourteen are named in full, and a fifteenth
// turns the tail into "and 1 more", with the fourteenth still named.
TEST(UnattendedTerms, ListenersNamedUpToFourteen) {
    List listeners;
    for (int port = 3000; port < 3015; ++port) listeners.push_back(std::to_string(port) + " (node)");
    const std::string connects = "Connects to anything listening on this Mac, not only what it started: every port "
                                 "on localhost. The sandbox cannot narrow this to the build's own ports.";
    auto connectsLine = [](const Terms& terms) { return lines(terms, Kind::does).back(); };

    // With local servers but no listeners, the connects line is the bare sentence with nothing
    // appended.
    EXPECT_EQ(connectsLine(terms(false, true, Access::sandboxed, std::nullopt, Remote::none(), {}, {})), connects);
    List fourteen(listeners.begin(), listeners.end() - 1);
    auto named = connectsLine(terms(false, true, Access::sandboxed, std::nullopt, Remote::none(), {}, fourteen));
    EXPECT_TRUE(named.ends_with(", 3012 (node), 3013 (node).")) << named;
    EXPECT_EQ(named.find(" more"), std::string::npos);
    auto counted = connectsLine(terms(false, true, Access::sandboxed, std::nullopt, Remote::none(), {}, listeners));
    EXPECT_EQ(counted, connects + " Listening right now: 3000 (node), 3001 (node), 3002 (node), 3003 (node), 3004 "
                                  "(node), 3005 (node), 3006 (node), 3007 (node), 3008 (node), 3009 (node), 3010 "
                                  "(node), 3011 (node), 3012 (node), 3013 (node), and 1 more.");
    // Without local servers there is no connects line, whatever listens.
    EXPECT_EQ(
        lines(terms(false, false, Access::sandboxed, std::nullopt, Remote::none(), {}, listeners), Kind::does).size(),
        5u);
}

// These cases are sandboxed and without local servers. does gets a sixth line, the push line, only
// when publishing to GitHub or to a local remote. held ends with the listen refusal when it can
// push, or else with why it cannot. guarded has three lines for GitHub, opening with the login
// warning, and one line otherwise.
TEST(UnattendedTerms, SandboxedPushFollowsTheOrigin) {
    struct Case {
        const char* name;
        bool publishes;
        Remote remote;
        std::optional<std::string> pushLine;  // the last line of does
        std::string heldEnd;                  // the start of the last line of held
        std::string guardStart;               // the start of the first line of guarded
        std::size_t guards;
    } cases[] = {
        {"GitHub", true, Remote::github(),
         "Pushes the log's branch and opens the pull request, as you: it is given the GitHub login gh holds.",
         "It cannot listen on a port", "With your GitHub login it can do on GitHub what you can", 3},
        {"local", true, Remote::local("/srv/r.git"),
         "Pushes the log's branch to origin, which is a folder on this Mac that it may then write to. No GitHub login "
         "is involved.",
         "It cannot listen on a port",
         "A pre-push hook refuses develop, main, master, demo, and Quillmarsh refuses forced pushes and --no-verify by "
         "the words of the command. These stop a mistake. The same thing written another way gets past them, and it "
         "can write to the remote's folder directly.",
         1},
        {"other host", true, Remote::other("gitlab.com"), std::nullopt,
         "It cannot push: this repository's origin is not on github.com, the only place a sandboxed push can go. It "
         "commits, and writes the pull request's title and body for you to use.",
         "A pre-push hook refuses develop, main, master, demo, and Quillmarsh refuses forced pushes and --no-verify by "
         "the words of the command. With no login there is nothing to push to; these are there for the day there is.",
         1},
        {"not publishing", false, Remote::github(), std::nullopt,
         "It has no GitHub login:", "A pre-push hook refuses develop, main, master, demo, and", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // main is already among the protected names, so it is not repeated in the pre-push
        // sentence.
        auto built = terms(c.publishes, false, Access::sandboxed, "main", c.remote, {}, {});
        const auto& does = lines(built, Kind::does);
        EXPECT_EQ(does.size(), c.pushLine ? 6u : 5u);
        if (c.pushLine) { EXPECT_EQ(does.back(), *c.pushLine); }
        EXPECT_TRUE(lines(built, Kind::held).back().starts_with(c.heldEnd)) << lines(built, Kind::held).back();
        const auto& guarded = lines(built, Kind::guarded);
        EXPECT_EQ(guarded.size(), c.guards);
        EXPECT_TRUE(guarded.front().starts_with(c.guardStart)) << guarded.front();
        EXPECT_EQ(lines(built, Kind::asks).size(), 3u);
        EXPECT_EQ(lines(built, Kind::outside).size(), 3u);
    }

    // The branch bad..name, with two dots in a row, is not added, so the protected list ends at
    // demo. Local servers lengthen the groups: guarded grows to four lines, held gets the Docker
    // line at index 5, and does puts the push line before the servers line.
    auto servers = terms(true, true, Access::sandboxed, "bad..name", Remote::github(), {}, {});
    EXPECT_EQ(lines(servers, Kind::guarded).size(), 4u);
    EXPECT_TRUE(lines(servers, Kind::guarded)[1].find("refuses develop, main, master, demo. These") !=
                std::string::npos);
    EXPECT_TRUE(lines(servers, Kind::held)[5].starts_with("Docker stays out of reach"));
    EXPECT_TRUE(lines(servers, Kind::does)[5].starts_with("Pushes the log's branch and opens"));
    EXPECT_TRUE(lines(servers, Kind::does)[6].starts_with("Starts servers:"));
}

// With full access, does has seven lines in every case here, and the last one describes the push.
// On GitHub it pushes as you, to any other host or a local folder it pushes to origin, and with no
// origin or no publishing it stops at a commit.
TEST(UnattendedTerms, FullAccessPushLine) {
    struct Case {
        bool publishes;
        Remote remote;
        std::string line;
    } cases[] = {
        {true, Remote::github(), "Pushes the log's branch and opens the pull request, as you. It never merges."},
        {true, Remote::other("git.example.com"), "Pushes the log's branch to origin. It never merges."},
        {true, Remote::local("/r"), "Pushes the log's branch to origin. It never merges."},
        {true, Remote::none(),
         "Stops at a commit and writes the pull request's title and body: that is what it is told. Nothing stops a "
         "push, since git and gh are yours."},
        {false, Remote::github(),
         "Stops at a commit and writes the pull request's title and body: that is what it is told. Nothing stops a "
         "push, since git and gh are yours."},
    };
    for (const auto& c : cases) {
        auto built = fullTerms(c.publishes, std::nullopt, c.remote);
        EXPECT_EQ(lines(built, Kind::does).size(), 7u);
        EXPECT_EQ(lines(built, Kind::does).back(), c.line);
    }
}

}
