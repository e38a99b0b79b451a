/*
 * Converts the kept log list settings to and from their stored forms: the who choice as a single
 * word and the whole setting as a JSON object. `Who::fromWord` and `Who::word` map each choice to
 * one word and back. `Stored::fromJson` reads each field through `lenient`, so a field it cannot
 * read keeps its default, and `toJson` writes the fields back.
 */
#include "QuillmarshCore/Boards/LogListing.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

namespace LogListing {

namespace {

// A member choice is written as this prefix followed by the member's id.
constexpr std::string_view memberPrefix = "member:";

}

// Unlisted words, "anyone" among them, and a bare prefix with no id all give a default `Who`.
Who Who::fromWord(std::string_view word) {
    if (word == "mine") return {Kind::mine, {}};
    if (word == "unclaimed") return {Kind::unclaimed, {}};
    if (word == "assignedRecently") return {Kind::assignedRecently, {}};
    if (word.starts_with(memberPrefix) && word.size() > memberPrefix.size())
        return {Kind::member, std::string(word.substr(memberPrefix.size()))};
    return {};
}

std::string Who::word() const {
    switch (kind) {
    case Kind::member: return std::string(memberPrefix) + member;
    case Kind::anyone: return "anyone";
    case Kind::mine: return "mine";
    case Kind::unclaimed: return "unclaimed";
    case Kind::assignedRecently: return "assignedRecently";
    }
    // Reached only for a kind outside the cases above.
    return "anyone";
}

Stored Stored::fromJson(const Json::Value& value) {
    using JsonFields::as;
    using JsonFields::lenient;
    // The setting must be a JSON object before any field is read.
    JsonFields::requireObject(value, "a log list setting");
    Stored stored;
    if (auto word = lenient(value, "who", as<std::string>)) stored.who = Who::fromWord(*word);
    stored.epic = lenient(value, "epic", as<int>);
    // A missing or unreadable sort falls back to What's next, and missing labels to an empty list.
    stored.sort = lenient(value, "sort", as<Sort>).value_or(Sort::whatsNext);
    stored.creator = lenient(value, "creator", as<std::string>);
    stored.labels = lenient(value, "labels", as<std::vector<std::string>>).value_or(std::vector<std::string>{});
    // A read priority passes through `known` before it is kept.
    if (auto priority = lenient(value, "priority", as<Pennoak::Priority>)) stored.priority = known(*priority);
    if (auto word = lenient(value, "age", as<std::string>)) stored.age = fromRawValue<Age>(*word);
    return stored;
}

Json::Value Stored::toJson() const {
    Json::Value out = Json::Value::object();
    // `who`, `sort` and `labels` are always written; priority and age only when set.
    out["who"] = who.word();
    Json::put(out, "epic", epic);
    out["sort"] = std::string(::rawValue(sort));
    Json::put(out, "creator", creator);
    out["labels"] = Json::encode(labels);
    if (priority) out["priority"] = std::string(::rawValue(*priority));
    if (age) out["age"] = std::string(::rawValue(*age));
    return out;
}

}
