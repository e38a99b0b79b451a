#pragma once
// Blocks of the shared planner as an item detail lists them. All keys are required.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"

#include <string>

namespace Schedule {

// The person a planner block belongs to.
struct Person {
    std::string id;
    std::string name;

    static Person fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Person&) const = default;
};

// One block of the planner.
struct Planned {
    std::string blockId;
    Person user;
    Date start;
    Date end;

    static Planned fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Planned&) const = default;
};

}
