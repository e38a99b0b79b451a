#pragma once
// What people are working on and have done: the person's work with their week of day cells,
// a board's day-by-day counts per person, the same counts for the person alone, and the logs
// finished within a window of days. Decoding is strict; counts are taken as sent.
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct Work {
    std::vector<Item> items;
    std::optional<std::vector<ContribCell>> myWeek = std::nullopt;  // absent and empty stay distinct

    static Work fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Work&) const = default;
};

struct Contributions {
    // One person's cells and counts over the window; identified by `id`.
    struct Person {
        std::string id;
        std::string name;
        std::vector<ContribCell> cells;
        // When a person is made without them, the sums over `cells`; read as sent.
        std::int64_t added = sum(cells, &ContribCell::added);
        std::int64_t closed = sum(cells, &ContribCell::closed);

        // `added` and `closed` default to the sums over `cells`.
        static Person make(std::string id, std::string name, std::vector<ContribCell> cells,
                           std::optional<std::int64_t> added = std::nullopt,
                           std::optional<std::int64_t> closed = std::nullopt);

        static Person fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Person&) const = default;

        static std::int64_t sum(const std::vector<ContribCell>& cells, std::int64_t ContribCell::*count) {
            std::int64_t total = 0;
            for (const auto& cell : cells) total += cell.*count;
            return total;
        }
    };

    std::vector<std::string> days;  // as the service writes them; nothing aligns them with cells
    std::vector<Person> people;

    static Contributions fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Contributions&) const = default;
};

struct MyContributions {
    std::vector<std::string> days;
    Contributions::Person person;
    std::int64_t boards = 0;

    static MyContributions fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const MyContributions&) const = default;
};

struct DoneWork {
    // One finished log; identified by its item's id.
    struct Finished {
        Item item;
        Date doneAt;
        std::optional<Pennoak::Person> doneBy = std::nullopt;
        std::optional<std::string> actor = std::nullopt;
        bool agent = false;

        const std::string& id() const { return item.id; }

        static Finished fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Finished&) const = default;
    };

    std::int64_t days = 0;
    Date since;
    std::vector<Finished> items;
    bool truncated = false;  // the service cut the list at the requested limit

    static DoneWork fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const DoneWork&) const = default;
};

}
