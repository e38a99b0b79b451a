#pragma once
// The body of an item update: a partial change of one log. A member left absent leaves that
// property unchanged; the due day and the epic can also be cleared, which goes out as an
// explicit JSON null. The patch is only ever written, never read.
#include "PennoakCore/Models/Item.h"

#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

// A new value for a property, or the removal of its value.
template <class T>
class Clearable {
public:
    static Clearable set(T value) { return Clearable(std::move(value)); }
    static Clearable clear() { return Clearable(std::nullopt); }
    bool isClear() const { return !value_; }
    const std::optional<T>& value() const { return value_; }  // absent when cleared

private:
    explicit Clearable(std::optional<T> value) : value_(std::move(value)) {}
    std::optional<T> value_;
};

struct ItemPatch {
    std::optional<Status> status = std::nullopt;      // `unknown` is never sent
    std::optional<Priority> priority = std::nullopt;  // `unknown` is never sent
    std::optional<std::vector<std::string>> assigneeIds = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<double> sortOrder = std::nullopt;
    std::optional<Clearable<std::string>> dueOn = std::nullopt;
    std::optional<std::string> resolution = std::nullopt;
    std::optional<std::vector<std::string>> labels = std::nullopt;
    std::optional<Clearable<std::int64_t>> epic = std::nullopt;

    Json::Value toJson() const;
};

}
