/*
 * Reads and writes the work, contribution and done-log records as JSON objects, nesting items,
 * cells and people through their own encoders. The aggregate braces fill fields in declaration
 * order, so each reader's order of keys must match its struct's order of fields.
 */
#include "PennoakCore/Models/Work.h"

#include "Platform/Json.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

Work Work::fromJson(const Json::Value& v) {
    // myWeek is read with `optional`, so the reply may leave it out; items must always be present.
    return {required<std::vector<Item>>(v, "items"), optional<std::vector<ContribCell>>(v, "myWeek")};
}

Json::Value Work::toJson() const {
    Json::Value out = {{"items", Json::encode(items)}};
    put(out, "myWeek", myWeek);
    return out;
}

Contributions::Person Contributions::Person::make(std::string id, std::string name, std::vector<ContribCell> cells,
                                                  std::optional<std::int64_t> added,
                                                  std::optional<std::int64_t> closed) {
    // The braces set only id, name and cells; added and closed then take their member defaults,
    // which sum the already-set cells, so cells adding 2 and 3 give added 5. Counts passed in
    // replace those sums.
    Person person{std::move(id), std::move(name), std::move(cells)};
    if (added) person.added = *added;
    if (closed) person.closed = *closed;
    return person;
}

Contributions::Person Contributions::Person::fromJson(const Json::Value& v) {
    // Here both counts come from the reply as sent and may differ from the sums over the cells.
    return {required<std::string>(v, "id"), required<std::string>(v, "name"),
            required<std::vector<ContribCell>>(v, "cells"), required<std::int64_t>(v, "added"),
            required<std::int64_t>(v, "closed")};
}

Json::Value Contributions::Person::toJson() const {
    return {{"id", id}, {"name", name}, {"cells", Json::encode(cells)}, {"added", added}, {"closed", closed}};
}

Contributions Contributions::fromJson(const Json::Value& v) {
    return {required<std::vector<std::string>>(v, "days"), required<std::vector<Person>>(v, "people")};
}

Json::Value Contributions::toJson() const { return {{"days", days}, {"people", Json::encode(people)}}; }

MyContributions MyContributions::fromJson(const Json::Value& v) {
    return {required<std::vector<std::string>>(v, "days"), required<Contributions::Person>(v, "person"),
            required<std::int64_t>(v, "boards")};
}

Json::Value MyContributions::toJson() const {
    // The person is written with Person::toJson, giving the same five keys Person::fromJson reads.
    return {{"days", days}, {"person", person.toJson()}, {"boards", boards}};
}

DoneWork::Finished DoneWork::Finished::fromJson(const Json::Value& v) {
    return {required<Item>(v, "item"), required<Date>(v, "doneAt"), optional<Pennoak::Person>(v, "doneBy"),
            optional<std::string>(v, "actor"), required<bool>(v, "agent")};
}

Json::Value DoneWork::Finished::toJson() const {
    // item, doneAt and agent are always written; doneBy and actor go through `put` as optionals.
    Json::Value out = {{"item", item.toJson()}, {"doneAt", Json::encode(doneAt)}, {"agent", agent}};
    put(out, "doneBy", doneBy);
    put(out, "actor", actor);
    return out;
}

DoneWork DoneWork::fromJson(const Json::Value& v) {
    // truncated must be present in the reply, even when it is false.
    return {required<std::int64_t>(v, "days"), required<Date>(v, "since"), required<std::vector<Finished>>(v, "items"),
            required<bool>(v, "truncated")};
}

Json::Value DoneWork::toJson() const {
    return {{"days", days}, {"since", Json::encode(since)}, {"items", Json::encode(items)}, {"truncated", truncated}};
}

}
