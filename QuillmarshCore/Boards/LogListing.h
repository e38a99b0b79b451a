#pragma once
// The board log list's settings that outlive a run of the workbench: who is narrowed to, the
// epic, the sort, the creator, the labels, the priority floor and the age band. The workbench
// document keeps one general value and one per project.
#include "PennoakCore/Models/Item.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace LogListing {

// The person narrowing, written as one word: "anyone", "mine", "unclaimed", "assignedRecently",
// or "member:" followed by a person's id.
struct Who {
    enum class Kind { member, anyone, mine, unclaimed, assignedRecently };
    Kind kind = Kind::anyone;
    std::string member;  // the person's id, for `member` only

    // Never fails: an unfamiliar word, "anyone" and a bare "member:" all give anyone.
    static Who fromWord(std::string_view word);
    std::string word() const;
    bool operator==(const Who&) const = default;
};

enum class Sort { whatsNext, priority, recentlyUpdated, newest, boardOrder };

enum class Age { olderThanWeek, olderThanMonth, newerThanWeek };

// The stored form of the filter. Every key is read on its own and falls back to the plain setting
// when it cannot be read; only a value that is not an object fails.
struct Stored {
    Who who;
    std::optional<int> epic;
    Sort sort = Sort::whatsNext;
    std::optional<std::string> creator;
    std::vector<std::string> labels;
    std::optional<Pennoak::Priority> priority;
    std::optional<Age> age;

    bool operator==(const Stored&) const = default;

    static Stored fromJson(const Json::Value& value);
    Json::Value toJson() const;
};

}

template <>
struct EnumWords<LogListing::Sort> {
    static constexpr std::pair<LogListing::Sort, std::string_view> cases[] = {
        {LogListing::Sort::whatsNext, "whatsNext"},
        {LogListing::Sort::priority, "priority"},
        {LogListing::Sort::recentlyUpdated, "recentlyUpdated"},
        {LogListing::Sort::newest, "newest"},
        {LogListing::Sort::boardOrder, "boardOrder"},
    };
    static constexpr LogListing::Sort unknown = LogListing::Sort::whatsNext;
};

// The age band's word is its case name; a stored word that is none of these reads as no band.
template <>
struct EnumWords<LogListing::Age> {
    using Age = LogListing::Age;
    static constexpr std::pair<Age, std::string_view> cases[] = {
        {Age::olderThanWeek, "olderThanWeek"},
        {Age::olderThanMonth, "olderThanMonth"},
        {Age::newerThanWeek, "newerThanWeek"},
    };
};
