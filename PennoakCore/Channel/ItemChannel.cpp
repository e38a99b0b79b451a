/*
 * Builds channel sources and the relative service routes for a log's channel. Each route runs
 * through path, which puts the encoded run and board first in the query and then appends any read
 * options. The post, open and run routes drop the run, and session builds its own path from the
 * item and the work session.
 */
#include "PennoakCore/Channel/ItemChannel.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/Text.h"
#include "Platform/Url.h"

#include <algorithm>
#include <vector>

ChannelSource ChannelSource::ofRun(const Pennoak::RunSummary& summary) {
    return {std::to_string(summary.item.number), std::nullopt, summary.id};
}

ChannelSource ChannelSource::log(std::int64_t number, std::string board) {
    return {std::to_string(number), std::move(board), std::nullopt};
}

// For example, board "main", item "42" and no run give "item:main/42"; without a board the key is
// "item:42".
std::string ChannelSource::key() const {
    if (run) return *run;
    return "item:" + (board ? *board + "/" : "") + item;
}

namespace ItemChannelRoutes {
namespace {

// The start of every route of a log: "api/desktop/items/<item>/".
std::string itemPrefix(std::string_view item) {
    return "api/desktop/items/" + PennoakClient::segment(item, "log", true) + "/";
}

std::string path(const ChannelSource& source, std::string_view last, std::vector<std::string> query) {
    // Each insert goes to the front, so the run, inserted second, comes first, as in
    // "?run=r1&board=main&tail=50".
    if (source.board) query.insert(query.begin(), "board=" + safe(*source.board));
    if (source.run) query.insert(query.begin(), "run=" + safe(*source.run));
    std::string route = itemPrefix(source.item) + std::string(last);
    if (!query.empty()) route += "?" + Text::joined(query, "&");
    return route;
}

// Keeps the item and the board.
ChannelSource withoutRun(const ChannelSource& source) { return {source.item, source.board, std::nullopt}; }

}

std::string safe(std::string_view text) {
    // Text that is not UTF-8 is encoded byte by byte rather than sent as it is.
    return Percent::encode(text, Percent::Allowed::name).value_or(Percent::encode(text, "-._~"));
}

std::string sessions(const ChannelSource& source) { return path(source, "sessions", {}); }

std::string channel(const ChannelSource& source, const ChannelRead& read, bool heartbeats) {
    std::vector<std::string> query;
    if (auto* tail = std::get_if<ChannelRead::Tail>(&read.value)) {
        // Out-of-range counts are clamped: 0 becomes 1 and 500 becomes 200.
        query.push_back("tail=" + std::to_string(std::clamp<std::int64_t>(tail->count, 1, 200)));
    } else if (auto* since = std::get_if<ChannelRead::Since>(&read.value)) {
        query.push_back("since=" + std::to_string(std::max<std::int64_t>(since->sequence, 0)));
        // Negative sequences become 0. A wait under 1 sends no wait, and one over 20 is capped at
        // 20.
        if (since->wait >= 1) query.push_back("wait=" + std::to_string(std::min<std::int64_t>(since->wait, 20)));
    }
    if (heartbeats) query.push_back("heartbeats=1");
    return path(source, "channel", std::move(query));
}

std::string run(const ChannelSource& source, std::optional<std::int64_t> after, std::optional<std::int64_t> limit) {
    std::vector<std::string> query;
    if (after && *after >= 1) query.push_back("after=" + std::to_string(*after));
    if (limit) query.push_back("limit=" + std::to_string(std::clamp<std::int64_t>(*limit, 1, 500)));
    return path(withoutRun(source), "run", std::move(query));
}

std::string post(const ChannelSource& source) { return path(withoutRun(source), "channel", {}); }

std::string open(const ChannelSource& source) { return path(withoutRun(source), "sessions", {}); }

std::string session(std::string_view item, std::string_view workSession, bool renew) {
    // renew adds "/renew" after the session segment.
    return itemPrefix(item) + "sessions/" + PennoakClient::segment(workSession, "work session", true) +
           (renew ? "/renew" : "");
}

}
