#pragma once
// Small boards built in code for the log list's tests: logs numbered n with id "id-n" and ref
// "KEP-n" on the board "kep", all filed and updated at one moment.
#include "QuillmarshCore/Boards/LogListing+Filter.h"

#include <string>
#include <vector>

namespace LogListingFixture {

inline const Date t0 = Date(std::chrono::milliseconds(1'800'000'000'000));

inline Pennoak::Item log(std::int64_t number, Pennoak::Status status = Pennoak::Status::backlog,
                         Pennoak::Priority priority = Pennoak::Priority::medium) {
    Pennoak::Item item;
    item.id = "id-" + std::to_string(number);
    item.ref = "KEP-" + std::to_string(number);
    item.number = number;
    item.title = "Log " + std::to_string(number);
    item.status = status;
    item.priority = priority;
    item.kind = "log";
    item.project.slug = "kep";
    item.createdAt = t0;
    item.updatedAt = t0;
    return item;
}

inline Pennoak::Item epicItem(std::int64_t number, Pennoak::Status status = Pennoak::Status::backlog) {
    auto item = log(number, status);
    item.kind = "epic";
    return item;
}

// One backlog column holding `items` in order.
inline Pennoak::Board boardOf(std::vector<Pennoak::Item> items) {
    Pennoak::Board board;
    board.project.slug = "kep";
    board.columns.push_back({Pennoak::Status::backlog, std::move(items)});
    return board;
}

inline std::vector<std::int64_t> numbers(const std::vector<Pennoak::Item>& items) {
    std::vector<std::int64_t> out;
    for (const auto& item : items) out.push_back(item.number);
    return out;
}

inline LogRun::Status runAt(LogRun::Stage stage) { return LogRun::Status{"run", stage}; }

}
