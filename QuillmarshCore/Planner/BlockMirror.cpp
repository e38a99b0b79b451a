/*
 * Builds the event each mirrored block should have and reconciles it with the events found.
 * forBlock makes the title, block link and notes. blockId and projectId read a block back from an
 * event's URL field, else from the first block link in its notes. isMirrorEvent limits which
 * events plan may touch, and plan pairs them with desired events by block id.
 */
#include "QuillmarshCore/Planner/BlockMirror.h"

#include "QuillmarshCore/Planner/Blocks.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <map>
#include <set>

namespace BlockMirror {

namespace {

constexpr std::string_view fallbackBlockTitle = "Pennoak block";

// A UUID in either case comes out in canonical upper case; any other id is upper-cased as given.
std::string upperUuid(std::string_view id) { return Text::uppercased(Uuid::lowercased(id).value_or(std::string(id))); }

std::optional<std::string> projectOfLink(const std::optional<Url>& url) {
    // Only a block link counts, and its project value counts only when it reads as a UUID.
    if (!blockId(url)) return std::nullopt;
    auto value = BlockLink::firstQueryValue(*url, "project");
    auto id = value ? Uuid::lowercased(*value) : std::nullopt;
    if (!id) return std::nullopt;
    return Text::uppercased(*id);
}

std::optional<Url> linkInNotes(const std::optional<std::string>& notes) {
    if (!notes) return std::nullopt;
    return BlockLink::inNotes(*notes, false);
}

}

Desired Desired::forBlock(const Schedule::Block& block, const std::optional<std::string>& projectId,
                          const std::optional<std::string>& fallbackTitle) {
    std::string title = Text::trimmedSpaces(block.title);
    if (title.empty()) title = fallbackTitle.value_or(std::string(fallbackBlockTitle));
    Url link = BlockMirror::url(block.id, projectId, block.billable);
    std::string notes = std::string(notesPrefix) + link.text;
    // A block with logs gets an empty line after the link line, then one trimmed line per log, so
    // an empty ref leaves no leading space.
    if (!block.items.empty()) notes += "\n";
    for (const auto& item : block.items) notes += "\n" + Text::trimmedSpaces(item.ref + " " + item.title);
    return {block.id, block.start, block.end, std::move(title), std::move(link), std::move(notes)};
}

std::vector<Schedule::Block> mirrorable(const std::vector<Schedule::Block>& blocks, std::string_view pendingPrefix) {
    std::vector<Schedule::Block> out;
    for (const auto& block : blocks)
        if (!block.id.starts_with(pendingPrefix) && !block.google) out.push_back(block);
    return out;
}

Url url(std::string_view blockId, const std::optional<std::string>& projectId, bool billable) {
    // Text that is not UTF-8 cannot be encoded by characters; byte by byte it still reads back.
    auto segment = Percent::encode(blockId, Percent::Allowed::segment).value_or(Percent::encode(blockId, ""));
    std::string text = std::string(BlockLink::scheme) + "://block/" + segment;
    std::vector<std::string> query;
    if (projectId) query.push_back("project=" + upperUuid(*projectId));
    if (!billable) query.push_back("billable=0");
    if (!query.empty()) text += "?" + Text::joined(query, "&");
    return *Url::parse(text);
}

std::optional<std::string> blockId(const std::optional<Url>& url) {
    if (!url) return std::nullopt;
    return BlockLink::blockId(*url);
}

std::optional<std::string> blockId(const std::optional<Url>& url, const std::optional<std::string>& notes) {
    if (auto id = blockId(url)) return id;
    return blockId(linkInNotes(notes));
}

std::optional<std::string> projectId(const std::optional<Url>& url, const std::optional<std::string>& notes) {
    // A URL field that is a block link without a usable project still lets the notes' link decide.
    if (auto id = projectOfLink(url)) return id;
    return projectOfLink(linkInNotes(notes));
}

bool isMirrorEvent(const Existing& event) {
    static const std::string linkLine = std::string(notesPrefix) + std::string(BlockLink::scheme) + "://block/";
    return blockId(event.url) || event.notes.starts_with(linkLine);
}

Plan plan(const std::vector<Desired>& desired, const std::vector<Existing>& existing) {
    std::map<std::string, const Desired*> wanted;
    // try_emplace keeps the first desired event of each block, and the map later yields unmatched
    // blocks in block id order before the final sort.
    for (const auto& d : desired) wanted.try_emplace(d.blockId, &d);

    std::vector<const Existing*> events;
    for (const auto& event : existing)
        if (isMirrorEvent(event)) events.push_back(&event);
    // Ordering by calendar id decides which of several events of one block survives; stable_sort
    // keeps input order among equal ids.
    std::ranges::stable_sort(events, [](auto a, auto b) { return a->id < b->id; });

    Plan plan;
    std::set<std::string> matched;
    for (const Existing* event : events) {
        auto found = wanted.find(event->blockId);
        // The event is removed when its block is not wanted, or when an earlier event already
        // claimed that block.
        if (found == wanted.end() || !matched.insert(event->blockId).second) {
            plan.remove.push_back(event->id);
            continue;
        }
        const Desired& target = *found->second;
        bool unchanged = event->start == target.start && event->end == target.end && event->title == target.title &&
                         event->notes == target.notes && (!event->url || *event->url == target.url);
        if (!unchanged) plan.update.emplace_back(event->id, target);
    }
    for (const auto& [id, target] : wanted)
        if (!matched.contains(id)) plan.create.push_back(*target);
    // Blocks both starting at 9:00 with ids b and a are created a first, then b.
    std::ranges::stable_sort(plan.create, [](const Desired& a, const Desired& b) {
        return a.start != b.start ? a.start < b.start : a.blockId < b.blockId;
    });
    return plan;
}

}
