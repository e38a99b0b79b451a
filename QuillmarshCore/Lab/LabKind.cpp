/*
 * Gives each kind of idea a title and a palette slot from a fixed table, with fallbacks for kinds
 * outside it. It also collects the kinds a session list holds, in the order the filter offers
 * them.
 */
#include "QuillmarshCore/Lab/LabKind.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Lab/LabSessions.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

struct Row {
    std::string_view kind, title;
    int color;
};
constexpr Row rows[] = {
    {"feature", "Feature", 1}, {"frontend", "UI/UX", 7},   {"backend", "Back end", 0},
    {"security", "Security audit", 6}, {"cleanup", "Cleanup", 3}, {"e2e", "Tests", 5},
};

const Row* row(std::string_view kind) {
    auto found = std::ranges::find(rows, kind, &Row::kind);
    return found == std::end(rows) ? nullptr : found;
}

}

namespace LabKind {

std::string title(std::string_view kind) {
    const auto* known = row(kind);
    return std::string(known ? known->title : kind);
}

int colorIndex(std::string_view kind) {
    if (const auto* known = row(kind)) return known->color;
    // A stable hash over the kind's scalars, so a kind keeps its colour from one launch to the next.
    std::uint64_t hash = 5381;
    // Starts from 5381 and, for each scalar, multiplies by 33 and adds the scalar; only the parity
    // of the result is used below.
    Text::forEachScalar(kind, [&](std::size_t, std::size_t, std::int32_t scalar) {
        hash = hash * 33 + std::uint64_t(std::uint32_t(scalar));
        return true;
    });
    // So every kind outside the table lands on slot 2 or slot 4.
    return hash % 2 == 0 ? 2 : 4;
}

std::vector<std::string> present(const std::vector<LabSession>& sessions) {
    std::set<std::string> kinds;
    for (const auto& session : sessions)
        if (auto kind = session.draft ? session.draft->kind() : std::nullopt) kinds.insert(*kind);
    std::vector<std::string> offered;
    for (auto kind : known)
        if (kinds.erase(std::string(kind))) offered.emplace_back(kind);
    offered.insert(offered.end(), kinds.begin(), kinds.end());
    return offered;
}

}
