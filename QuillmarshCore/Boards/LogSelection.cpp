/*
 * Keeps the ticks in ticking order and looks them up linearly. Every ticking call goes through
 * `moveTo` first, which drops ticks and anchor when the board changes and switches picking on.
 * `picked` rereads the board and filters again, so a log that became unstartable after its tick is
 * left out.
 */
#include "QuillmarshCore/Boards/LogSelection.h"

#include <algorithm>

bool LogSelection::holds(const std::string& id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }

bool LogSelection::contains(const Pennoak::Item& item) const { return holds(item.id); }

void LogSelection::moveTo(const std::string& board) {
    if (board_ != board) {
        ids_.clear();
        anchor_.reset();
    }
    board_ = board;
    isOn_ = true;
}

void LogSelection::setOn(bool on, const std::optional<std::string>& board) {
    // Switching off, or on for a different board, loses the ticks. Switching on for the same board
    // keeps them. Without a board, picking stays off.
    if (!on || board != board_) {
        ids_.clear();
        anchor_.reset();
    }
    board_ = board;
    isOn_ = on && board.has_value();
}

void LogSelection::clear() {
    ids_.clear();
    isOn_ = false;
    anchor_.reset();
}

void LogSelection::toggle(const Pennoak::Item& item, const std::set<std::string>& withTerminal, const LogRuns& runs) {
    moveTo(item.project.slug);
    // The board is moved to before this check. So clicking an unstartable log of another board
    // still clears the old board's ticks, but leaves the anchor unset.
    if (LogListing::unselectable(item, withTerminal, runs)) return;
    if (auto found = std::find(ids_.begin(), ids_.end(), item.id); found != ids_.end())
        ids_.erase(found);
    else
        ids_.push_back(item.id);
    anchor_ = item.id;
}

void LogSelection::extend(const Pennoak::Item& target, const std::vector<Pennoak::Item>& shown,
                          const std::set<std::string>& withTerminal, const LogRuns& runs) {
    moveTo(target.project.slug);
    // The range is walked in list order whichever end is first. With the anchor third and the
    // target first, items one through three are ticked. Ticks already present stay, and new ones
    // are appended.
    if (anchor_) {
        auto position = [&](const std::string& id) {
            return std::find_if(shown.begin(), shown.end(), [&](const Pennoak::Item& item) { return item.id == id; });
        };
        auto from = position(*anchor_), to = position(target.id);
        if (from != shown.end() && to != shown.end()) {
            if (to < from) std::swap(from, to);
            for (auto at = from; at <= to; ++at)
                if (!LogListing::unselectable(*at, withTerminal, runs) && !holds(at->id)) ids_.push_back(at->id);
            anchor_ = target.id;
            return;
        }
    }
    // Falls back to toggling only when the target is not yet ticked, so extend never unticks.
    if (!holds(target.id)) toggle(target, withTerminal, runs);
}

void LogSelection::untick(const std::vector<Pennoak::Item>& items) {
    std::erase_if(ids_, [&](const std::string& id) {
        return std::any_of(items.begin(), items.end(), [&](const Pennoak::Item& item) { return item.id == id; });
    });
    // Once nothing is ticked, picking turns off and the anchor is dropped, while the board is
    // kept.
    if (ids_.empty()) {
        isOn_ = false;
        anchor_.reset();
    }
}

std::vector<Pennoak::Item> LogSelection::picked(const Pennoak::Board& board, const std::set<std::string>& withTerminal,
                                                const LogRuns& runs) const {
    // Ticks that belong to another board give nothing.
    if (!board_ || *board_ != board.project.slug || ids_.empty()) return {};
    std::vector<Pennoak::Item> ticked;
    for (const auto& item : LogListing::all(board))
        if (holds(item.id) && !LogListing::unselectable(item, withTerminal, runs)) ticked.push_back(item);
    // The result is in `buildOrder`'s order, not ticking order.
    return LogListing::buildOrder(ticked, board);
}
