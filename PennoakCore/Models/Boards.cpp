/*
 * Reads and writes the board models as JSON. Decoders are strict through `required`, with
 * `optional` only for members that may be missing (a label's colour; a board's stats, repos and
 * accent). Encoders write the same member names the decoders read.
 */
#include "PennoakCore/Models/Boards.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

// The braces leave `total` to its default initializer, which runs after `added` and `closed` are
// set. So make("2026-03-07", 3, 2) gives a total of 5. A given total replaces it: make(..., 3, 2,
// 9) keeps 9.
ContribCell ContribCell::make(std::string date, std::int64_t added, std::int64_t closed,
                              std::optional<std::int64_t> total) {
    ContribCell cell{std::move(date), added, closed};
    if (total) cell.total = *total;
    return cell;
}

// `total` is required and kept as sent, even when it differs from `added` plus `closed`.
ContribCell ContribCell::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "date"), required<std::int64_t>(v, "added"), required<std::int64_t>(v, "closed"),
            required<std::int64_t>(v, "total")};
}

Json::Value ContribCell::toJson() const {
    return {{"date", date}, {"added", added}, {"closed", closed}, {"total", total}};
}

MemberStat MemberStat::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "name"), required<std::int64_t>(v, "active"),
            required<std::int64_t>(v, "done")};
}

Json::Value MemberStat::toJson() const { return {{"id", id}, {"name", name}, {"active", active}, {"done", done}}; }

BoardStats BoardStats::fromJson(const Json::Value& v) {
    return {required<std::vector<MemberStat>>(v, "members"), required<std::vector<ContribCell>>(v, "myWeek")};
}

Json::Value BoardStats::toJson() const {
    return {{"members", Json::encode(members)}, {"myWeek", Json::encode(myWeek)}};
}

// The status goes through `required<Status>`; per the header an unfamiliar word becomes `unknown`
// instead of failing the column.
Board::Column Board::Column::fromJson(const Json::Value& v) {
    return {required<Status>(v, "status"), required<std::vector<Item>>(v, "items")};
}

Json::Value Board::Column::toJson() const { return {{"status", Json::encode(status)}, {"items", Json::encode(items)}}; }

Board::Label Board::Label::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "name"), optional<std::string>(v, "color")};
}

Json::Value Board::Label::toJson() const {
    Json::Value out = {{"name", name}};
    put(out, "color", color);
    return out;
}

// The braces must follow the member order of `Board`: project, columns, members, labels, stats,
// repos, accent.
Board Board::fromJson(const Json::Value& v) {
    return {required<ProjectRef>(v, "project"),
            required<std::vector<Column>>(v, "columns"),
            required<std::vector<Person>>(v, "members"),
            required<std::vector<Label>>(v, "labels"),
            optional<BoardStats>(v, "stats"),
            optional<std::vector<std::string>>(v, "repos"),
            optional<std::string>(v, "accent")};
}

// Starts from an empty object so `put` can add the members one at a time, the optional ones
// included.
Json::Value Board::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "project", project);
    put(out, "columns", columns);
    put(out, "members", members);
    put(out, "labels", labels);
    put(out, "stats", stats);
    put(out, "repos", repos);
    put(out, "accent", accent);
    return out;
}

}
