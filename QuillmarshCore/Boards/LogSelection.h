#pragma once
// The ticks of a board's log list while the person picks several logs to start together: the
// board they belong to, the ticked log ids in ticking order, whether picking is on, and the anchor
// a range is extended from. Only logs that may be started (`LogListing::unselectable`) are ever
// ticked; ticking a log of another board drops the old board's ticks first. A plain value: the
// holder passes in, at each call, the list as shown, the refs with a terminal and the run states.
#include "QuillmarshCore/Boards/LogListing+Batch.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

class LogSelection {
public:
    LogSelection() = default;

    const std::optional<std::string>& board() const { return board_; }
    const std::vector<std::string>& ids() const { return ids_; }
    bool isOn() const { return isOn_; }
    bool isEmpty() const { return ids_.empty(); }
    bool contains(const Pennoak::Item& item) const;

    // Picking on for `board`; a change of board, or switching off, drops the ticks. Stays off without a board.
    void setOn(bool on, const std::optional<std::string>& board);
    // No ticks and picking off; the board stays.
    void clear();
    // Ticks or unticks one log that may be started; always switches picking on for the log's board.
    void toggle(const Pennoak::Item& item, const std::set<std::string>& withTerminal, const LogRuns& runs);
    // Ticks every startable log of `shown` from the anchor to `target`, both included, in list
    // order; never unticks. Without the anchor and target in the list, ticks the target alone.
    void extend(const Pennoak::Item& target, const std::vector<Pennoak::Item>& shown,
                const std::set<std::string>& withTerminal, const LogRuns& runs);
    // Removes the logs' ticks; picking turns off once nothing is ticked.
    void untick(const std::vector<Pennoak::Item>& items);
    // The ticked logs of `board` that may still be started, in start order.
    std::vector<Pennoak::Item> picked(const Pennoak::Board& board, const std::set<std::string>& withTerminal,
                                      const LogRuns& runs) const;

    bool operator==(const LogSelection&) const = default;

private:
    void moveTo(const std::string& board);
    bool holds(const std::string& id) const;

    std::optional<std::string> board_;
    std::vector<std::string> ids_;
    bool isOn_ = false;
    std::optional<std::string> anchor_;
};
