#pragma once
// The offline copies of board harnesses: the last good read of each board, one compact JSON file
// per server, account and board in `directory`, so the harness view has something to show when
// the service cannot be reached or refuses. The copy is derived from the service and best-effort:
// every failure to read or write it is silent (loading gives nothing, saving leaves the old file);
// a file that does not read is moved aside, so the next good read does not overwrite it.
//
// A file holds {"read": {"stages": [...], "entries": [...]}, "at": "<time with milliseconds>Z"};
// its name is "harness-<server>[-<account>]-<board>.json", each part made safe one character
// (grapheme cluster) at a time: letters and numbers of any script, "-" and "." stay, anything else
// becomes "_".
#include "PennoakCore/Harness/HarnessRead.h"
#include "Platform/Iso8601.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct HarnessCache {
    struct Copy {
        Pennoak::HarnessRead read{};
        Date at{};  // when that read finished
        bool operator==(const Copy&) const = default;
    };

    std::optional<std::filesystem::path> directory{};  // without one, nothing is read or written
    std::string server{};
    std::optional<std::string> account{};  // present (even empty) adds "-<account>" to the name

    std::optional<std::filesystem::path> file(std::string_view board) const;
    // The older companion file ("….order.json"), which saving a copy removes.
    std::optional<std::filesystem::path> legacyOrderFile(std::string_view board) const;

    std::optional<Copy> load(std::string_view board) const;
    void save(const Copy& copy, std::string_view board) const;

    bool operator==(const HarnessCache&) const = default;
};
