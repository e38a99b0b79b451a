#pragma once
// The keyboard state of the harness view: the selected stop of the loop, whether it is opened into
// its entries, the entry the cursor rests on and the opened entry. One operation per key or click;
// each reads the stop order, a stop's column and the blanks from the harness it is given. The
// owner keeps the value and repairs it with `keep` whenever a new harness replaces the old one.
#include "QuillmarshCore/Harness/BoardHarness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HarnessNavigation {
    enum class Level { loop, stage, entry };

    std::optional<std::string> stop{};  // a stage key, "@core" or "@retired"
    bool open = false;
    std::optional<std::int64_t> cursor{};
    std::optional<std::int64_t> entry{};

    Level level() const;

    // The next or previous stop, wrapping round the loop; an open stop stays open on the new one.
    void step(int by, const BoardHarness& harness);
    void openStop(std::string_view key, const BoardHarness& harness);
    void enter(const BoardHarness& harness);
    // The cursor within the open stop, held at its first and last entries.
    void move(int by, const BoardHarness& harness);
    void pick(std::int64_t number, const BoardHarness& harness);
    // One level up; false when nothing was selected.
    bool back();
    // The next entry with blanks after the current place, wrapping to the first.
    void nextBlank(const BoardHarness& harness);
    void keep(const BoardHarness& harness);

    bool operator==(const HarnessNavigation&) const = default;
};
