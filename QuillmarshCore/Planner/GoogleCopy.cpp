/*
 * Recognises Google Calendar copies of planner blocks and finds their block. A copy is known by an
 * http(s) link whose path is /open/block/<id>, found in the URL field or the notes, or by notes
 * beginning with descriptionPrefix. match resolves the first kind by id and the second by title
 * and times.
 */
#include "QuillmarshCore/Planner/GoogleCopy.h"

#include "QuillmarshCore/Planner/BlockMirror.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <chrono>

namespace GoogleCopy {

namespace {

std::optional<std::string> idFromPath(const Url& url) {
    auto parts = url.pathParts();
    // The path must be exactly open, block and an id, so /open/block/x/y does not count.
    if (parts.size() != 3 || parts[0] != "open" || parts[1] != "block") return std::nullopt;
    return parts[2];
}

bool startsWithMarker(const std::optional<std::string>& notes) {
    return notes && notes->starts_with(descriptionPrefix);
}

// The two instants must be strictly under a minute apart, in either direction.
bool closeTo(Date a, Date b) { return std::chrono::abs(a - b) < std::chrono::seconds(60); }

}

std::optional<std::string> blockId(const std::optional<Url>& url, const std::optional<std::string>& notes) {
    // Any host is accepted, and an http(s) URL with another path still lets the notes decide.
    if (url && (url->scheme == "https" || url->scheme == "http"))
        if (auto id = idFromPath(*url)) return id;
    if (!notes) return std::nullopt;
    static const Regex::Pattern link = *Regex::Pattern::compile("https?://[^\\s/]+/open/block/[A-Za-z0-9_\\-]+");
    auto found = link.matches(*notes);
    if (found.empty() || !found[0].groups[0]) return std::nullopt;
    auto text = Url::parse(std::string_view(*notes).substr(found[0].groups[0]->offset, found[0].groups[0]->length));
    if (!text) return std::nullopt;
    return idFromPath(*text);
}

bool isCopy(const std::optional<Url>& url, const std::optional<std::string>& notes) {
    return blockId(url, notes) || startsWithMarker(notes);
}

std::optional<std::string> match(const std::optional<Url>& url, const std::optional<std::string>& notes,
                                 std::string_view title, Date start, Date end,
                                 const std::vector<Schedule::Block>& blocks) {
    if (auto id = blockId(url, notes)) {
        for (const auto& block : blocks)
            if (block.id == *id) return id;
        // A linked copy whose block is not among blocks matches nothing, and the title is not
        // tried.
        return std::nullopt;
    }
    if (!startsWithMarker(notes)) return std::nullopt;
    std::string wanted = Text::trimmedSpaces(title);
    for (const auto& block : blocks)
        if (block.google && Text::trimmedSpaces(block.title) == wanted && closeTo(start, block.start) &&
            closeTo(end, block.end))
            return block.id;
    return std::nullopt;
}

bool standsIn(const std::optional<Url>& url, const std::optional<std::string>& notes, std::string_view title,
              Date start, Date end, const std::vector<Schedule::Block>& shown) {
    // The first two tests only read a link, so they accept a block that is not among shown.
    return BlockMirror::blockId(url, notes) || blockId(url, notes) || match(url, notes, title, start, end, shown);
}

}
