/*
 * Recognises batch branch names and lists the logs they carry. The last non-empty "/" piece is
 * lowercased and must match as a whole; the trailing and-list is then scanned for each further
 * log.
 */
#include "QuillmarshCore/BatchBranch.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

namespace BatchBranch {
namespace {

using Text::withoutLeadingZeros;

}

std::optional<std::vector<LogBranch::Parts>> logs(std::string_view branch) {
    // Example: kep-10-and-kep-12-kep_013 gives the lead kep 10, then the followers -kep-12 and
    // -kep_013; an optional epic-N- part between the lead and "and" is skipped.
    static const auto whole =
        *Regex::Pattern::compile("^([a-z]+)[-_]?([0-9]+)-(?:epic[-_]?[0-9]+-)?and((?:-[a-z]+[-_]?[0-9]+)+)$");
    static const auto follower = *Regex::Pattern::compile("-([a-z]+)[-_]?([0-9]+)");

    std::string_view last;
    // Using <= also visits the piece after a trailing slash; that piece is empty and ignored, so
    // feat/kep-1-and-kep-2/ still reads kep-1-and-kep-2.
    for (size_t start = 0; start <= branch.size();) {
        auto slash = branch.find('/', start);
        auto piece = branch.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!piece.empty()) last = piece;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (last.empty()) return std::nullopt;
    auto match = whole.wholeMatch(Text::lowercased(last));
    if (!match) return std::nullopt;
    // Numbers pass through `withoutLeadingZeros`, so kep_013 is read as kep and 13.
    std::vector<LogBranch::Parts> carried{{(*match)[1], withoutLeadingZeros((*match)[2])}};
    for (const auto& next : follower.allMatches((*match)[3]))
        carried.push_back({next[1], withoutLeadingZeros(next[2])});
    return carried;
}

}
