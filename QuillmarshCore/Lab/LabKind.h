#pragma once
// Kinds of idea (a draft's `mode`): their titles and palette slots, and the kinds a session list
// offers as filter choices.
#include <array>
#include <string>
#include <string_view>
#include <vector>

struct LabSession;

namespace LabKind {

// The kinds with fixed titles and colours, in offering order.
inline constexpr std::array<std::string_view, 6> known = {"feature", "frontend", "backend",
                                                           "security", "cleanup", "e2e"};

// The title shown for a kind; a kind outside the table (letter case counts) is shown as written.
std::string title(std::string_view kind);
// The palette slot the application colours a kind with; a kind outside the table gets 2 or 4.
int colorIndex(std::string_view kind);
// The kinds of the sessions' drafts: the known ones in table order, then the others sorted.
std::vector<std::string> present(const std::vector<LabSession>& sessions);

}
