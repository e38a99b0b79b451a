#pragma once
// The signed-in person as the service describes them: who they are, their personal
// organisation, every organisation they belong to and every board they can see.
// Decoding is strict; absent optionals are left out when written.
#include "PennoakCore/Models/Item.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Pennoak {

struct Me {
    struct User {
        std::string id;
        std::string name;
        std::optional<std::string> email = std::nullopt;
        std::optional<std::string> timezone = std::nullopt;  // the zone name the service holds, unchanged
        std::optional<bool> timezoneAuto = std::nullopt;     // absent stays absent, never read as false

        static User fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const User&) const = default;
    };

    // An organisation; `features` holds the rights the service switched on for it.
    struct Org {
        std::string id;
        std::string name;
        bool personal = false;
        std::optional<std::vector<std::string>> features = std::nullopt;
        // The organisation's usage; read leniently, so an odd record never fails the person.
        struct Billing {
            std::optional<std::int64_t> itemsUsed;  // items on its boards
            bool operator==(const Billing&) const = default;
        };
        std::optional<Billing> billing = std::nullopt;

        // Whether `features` holds `feature`, letter case counting.
        bool has(std::string_view feature) const;

        static Org fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Org&) const = default;
    };

    // Gives the organisation the service's unattended runs.
    static constexpr std::string_view agentRunsFeature = "agent_runs";

    User user;
    std::optional<std::string> personalOrgId = std::nullopt;
    std::vector<Org> orgs;
    std::vector<ProjectRef> projects;

    // The organisations whose `features` hold "agent_runs" exactly: those with unattended runs.
    std::set<std::string> agentRunOrgIds() const;
    bool agentRunsEnabled() const { return !agentRunOrgIds().empty(); }
    bool agentRunsEnabled(std::string_view orgId) const { return agentRunOrgIds().contains(std::string(orgId)); }

    static Me fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Me&) const = default;
};

}
