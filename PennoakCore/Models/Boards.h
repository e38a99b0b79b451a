#pragma once
// One board as the service pictures it (its logs by status column, members, labels, optional
// statistics, linked repositories, accent) and the board's numbers: counts per member and the
// signed-in person's day cells, which the work and contribution answers share.
// Decoding is strict; a column's status is the one lenient word.
#include "PennoakCore/Models/Item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

// One day's counts; identified by its `date`. `total` is taken as sent.
struct ContribCell {
    std::string date;  // the day as the service writes it
    std::int64_t added = 0;
    std::int64_t closed = 0;
    std::int64_t total = added + closed;  // when a cell is made without one; read as sent

    const std::string& id() const { return date; }
    // `total` defaults to `added` plus `closed`.
    static ContribCell make(std::string date, std::int64_t added, std::int64_t closed,
                            std::optional<std::int64_t> total = std::nullopt);

    static ContribCell fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ContribCell&) const = default;
};

// One member's counts of active and done logs; identified by `id`.
struct MemberStat {
    std::string id;
    std::string name;
    std::int64_t active = 0;
    std::int64_t done = 0;

    static MemberStat fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const MemberStat&) const = default;
};

struct BoardStats {
    std::vector<MemberStat> members;
    std::vector<ContribCell> myWeek;

    static BoardStats fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const BoardStats&) const = default;
};

struct Board {
    struct Column {
        Status status = Status::unknown;  // an unfamiliar word is `unknown`
        std::vector<Item> items;

        static Column fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Column&) const = default;
    };

    struct Label {
        std::string name;
        std::optional<std::string> color = std::nullopt;

        static Label fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Label&) const = default;
    };

    ProjectRef project;
    std::vector<Column> columns;  // in the service's order; two columns may share a status
    std::vector<Person> members;
    std::vector<Label> labels;
    std::optional<BoardStats> stats = std::nullopt;
    std::optional<std::vector<std::string>> repos = std::nullopt;
    std::optional<std::string> accent = std::nullopt;

    // The board's own accent, else its project's, else none; never an invented colour.
    std::optional<std::string> storedAccent() const { return accent ? accent : project.accent; }

    static Board fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Board&) const = default;
};

}
