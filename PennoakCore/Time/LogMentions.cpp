/*
 * Turns work sessions into mentions: one per log item, identified by board slug and item number.
 * Sessions are visited in start order and exact duplicates are skipped. Each item keeps the lowest
 * action seen, and is marked as an agent's only when every session naming it was an agent's. The
 * result is ordered by action, ties in first-seen order, and `summary` turns its first few
 * mentions into one line.
 */
#include "PennoakCore/Time/LogSuggestions.h"

#include "Platform/Text.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace LogSuggestions {

namespace {

// The number of mentions `summary` spells out before counting the rest.
constexpr std::size_t summarised = 4;

// Sessions equal in every field are one session; the hash reads the fields that usually differ.
struct SessionHash {
    std::size_t operator()(const Schedule::Session* session) const {
        std::size_t seed = std::hash<std::string>{}(session->board.slug);
        // `mix` folds each value into the seed in turn, so the same item numbers in a different
        // order hash differently.
        auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(std::hash<std::int64_t>{}(session->start.time_since_epoch().count()));
        mix(std::hash<std::int64_t>{}(session->end.time_since_epoch().count()));
        mix(session->agent);
        for (const auto& item : session->items) mix(std::hash<std::int64_t>{}(item.number));
        return seed;
    }
};
struct SessionEqual {
    bool operator()(const Schedule::Session* a, const Schedule::Session* b) const { return *a == *b; }
};

}

std::string Mention::phrase() const {
    std::string out(Schedule::word(action));
    out += " " + ref;
    if (agent) out += " (agent)";
    return out;
}

LogLink Mention::link() const { return {board, number, ref, title}; }

std::vector<Mention> mentions(const std::vector<Schedule::Session>& sessions) {
    std::vector<const Schedule::Session*> all;
    all.reserve(sessions.size());
    for (const auto& session : sessions) all.push_back(&session);
    return mentions(all);
}

std::vector<Mention> mentions(const std::vector<const Schedule::Session*>& sessions) {
    // A stable sort by start keeps sessions with equal starts in their given order, so the
    // first-seen order of mentions is reproducible.
    auto byStart = sessions;
    std::ranges::stable_sort(byStart, {}, [](const Schedule::Session* session) { return session->start; });

    std::unordered_set<const Schedule::Session*, SessionHash, SessionEqual> counted;
    std::unordered_map<std::string, std::size_t> byKey;  // log key to its place in `found`
    std::vector<Mention> found;                          // in the order first seen
    for (const auto* session : byStart) {
        // An insert that finds an equal session already counted returns false, and that session is
        // skipped.
        if (!counted.insert(session).second) continue;
        auto board = Text::composed(session->board.slug) + "#";
        for (const auto& item : session->items) {
            auto action = item.headline();
            // The key is built from the composed slug, "#" and the item number; the value is the
            // mention's index in `found`.
            auto [known, fresh] = byKey.try_emplace(board + std::to_string(item.number), found.size());
            if (fresh) {
                found.push_back({session->board.slug, item.number, item.ref, item.title, action, session->agent});
                continue;
            }
            auto& mention = found[known->second];
            // A repeated item keeps the smaller action, and it stays an agent's mention only if
            // this session is an agent's too.
            mention.action = std::min(mention.action, action);
            mention.agent = mention.agent && session->agent;
        }
    }
    // Sorted by action, most urgent (smallest) first, with equal actions kept in first-seen order.
    std::ranges::stable_sort(found, {}, &Mention::action);
    return found;
}

std::string summary(const std::vector<Mention>& mentions) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < mentions.size() && i < summarised; ++i) parts.push_back(mentions[i].phrase());
    // Six mentions give four phrases followed by "+2 more".
    if (mentions.size() > summarised) parts.push_back("+" + std::to_string(mentions.size() - summarised) + " more");
    return Text::joined(parts, ", ");
}

}
