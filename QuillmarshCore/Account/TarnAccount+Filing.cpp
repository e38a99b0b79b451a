// Filing a new log: a placeholder at the bottom of its column at once, then the log the service
// filed in its place, with a detail that needs no read.
#include "Platform/Text.h"
#include "PennoakCore/Models/ItemEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

#include <algorithm>

namespace {

constexpr std::string_view defaultPrefix = "KEP";

// The item-key prefix of a board: the first piece of the first log reference it shows.
std::string prefixOf(const Pennoak::Board& board) {
    for (const auto& column : board.columns)
        for (const auto& item : column.items) {
            if (item.ref.empty()) continue;
            auto pieces = Text::nonEmptyPieces(item.ref, "-");
            return pieces.empty() ? std::string(defaultPrefix) : pieces.front();
        }
    return std::string(defaultPrefix);
}

}

std::string TarnAccount::filedOutsideEpic(const Pennoak::Item& item, std::string_view epic) {
    return "This pennoak server can't put a new log in an epic from Quillmarsh yet. " + item.ref +
           " was filed on its own. Add it to " + std::string(epic) + " in Pennoak.";
}

void TarnAccount::remove(const std::string& id, const std::string& slug) {
    auto loaded = boards_.find(slug);
    if (loaded == boards_.end()) return;
    auto board = loaded->second;
    for (auto& column : board.columns) std::erase_if(column.items, [&](const auto& item) { return item.id == id; });
    publishEntry(boards_, slug, std::move(board), Property::boards);
}

Async::Task<Refusable<TarnAccount::Filing>> TarnAccount::create(std::string board, std::string title,
                                                                std::string description, Pennoak::Status status,
                                                                std::optional<std::int64_t> epic) {
    auto self = shared_from_this();
    title = Text::trimmed(title);
    description = Text::trimmed(description);
    if (title.empty()) co_return refuse("A log needs a title.");
    if (!isSample_ && !token_) co_return refuse("Sign in to file a log.");

    std::optional<Pennoak::Item> placeholder;
    if (auto loaded = boards_.find(board); loaded != boards_.end()) {
        double sortOrder = 1;
        const auto& columns = loaded->second.columns;
        auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.status == status; });
        if (column != columns.end() && !column->items.empty())
            sortOrder = std::max_element(column->items.begin(), column->items.end(),
                                         [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; })
                            ->sortOrder +
                        1;
        placeholder = Pennoak::Item::pending(title, status, loaded->second.project, sortOrder,
                                             me_ ? std::optional(me_->user.name) : std::nullopt,
                                             Url::parse(baseURL_).value_or(Url{}), epic, now());
    }
    beginBoardWrite(board);
    if (placeholder) replace(*placeholder);

    auto settle = [&](const Pennoak::Item& filed) {
        if (placeholder) remove(placeholder->id, board);
        replace(filed);
        auto itemKey = key(board, filed.number);
        publishEntry(details_, itemKey, Pennoak::ItemDetail::filed(filed, description), Property::details);
        count(filed, std::nullopt, filed.epic);
        if (!epic || filed.epic == epic) return Filing{filed};
        std::string name = std::string(defaultPrefix) + "-" + std::to_string(*epic);
        if (auto loaded = boards_.find(board); loaded != boards_.end()) {
            bool found = false;
            for (const auto& column : loaded->second.columns)
                for (const auto& item : column.items)
                    if (!found && item.isEpic() && item.number == *epic) {
                        name = item.ref;
                        found = true;
                    }
        }
        publishEntry(notices_, itemKey, filedOutsideEpic(filed, name), Property::notices);
        return Filing{filed, *epic};
    };

    if (isSample_) {
        auto loaded = boards_.find(board);
        if (!placeholder || loaded == boards_.end()) {
            endBoardWrite(board);
            co_return refuse("This board isn't loaded yet.");
        }
        std::int64_t greatest = 0;
        for (const auto& column : loaded->second.columns)
            for (const auto& item : column.items) greatest = std::max(greatest, item.number);
        auto filed = *placeholder;
        filed.number = greatest + 1;
        filed.id = "sample-" + std::to_string(filed.number);
        filed.ref = prefixOf(loaded->second) + "-" + std::to_string(filed.number);
        if (sampleServerPredatesEpics_) filed.epic = std::nullopt;
        auto result = settle(filed);
        endBoardWrite(board);
        co_return result;
    }

    auto sentDescription = description.empty() ? std::nullopt : std::optional(description);
    auto request = ask([service = client(), board, title, sentDescription, status, epic] {
        return ItemEndpoints::create(service, board, title, sentDescription, status, epic);
    });
    auto filed = co_await request;
    if (filed) {
        auto result = settle(*filed);
        endBoardWrite(board);
        co_return result;
    }
    if (placeholder) remove(placeholder->id, board);
    if (filed.error().tokenRefused()) fail(filed.error());
    endBoardWrite(board);
    co_return refuse(filed.error().sentence);
}
