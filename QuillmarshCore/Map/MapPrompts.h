#pragma once
// The briefs of the map agents: lists of lines joined by line feeds, with one line feed at the end.
// Values are inserted as they are, so a line feed inside one breaks its line. Pure: text in, text out.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Map/MapFacts.h"
#include "QuillmarshCore/Map/MapFinding.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MapPrompts {

// How the risk brief has the agent file what holds.
enum class Filing { logs, epic };

// Has the agent make the first map with the plugin's map skill ("/pennoak:map init").
std::string createMap(std::string_view repo);
// Has the agent bring the map back in line with the code ("/pennoak:map refresh"); with `onBase`
// and a base, on a branch cut from that base; the first 60 findings are listed.
std::string catchUp(std::string_view repo, const std::optional<std::string>& base, bool onBase,
                    const std::vector<MapFinding>& findings);
// Has the agent add the flow the person described, from the start node (id, title) when given.
std::string newFlow(std::string_view description, const std::optional<std::pair<std::string, std::string>>& start,
                    std::string_view repo);
// Has the agent check the risks in the code and file what holds as logs, or as one epic.
std::string riskBrief(const std::vector<MapRiskItem>& risks, const MapSystem& system, Filing filing,
                      std::string_view epicTitle, std::string_view note);
// The text as a Markdown block quote: trimmed at its ends, "> " before each line.
std::string quote(std::string_view text);

}

template <>
struct EnumWords<MapPrompts::Filing> {
    using Filing = MapPrompts::Filing;
    static constexpr std::pair<Filing, std::string_view> cases[] = {{Filing::logs, "logs"}, {Filing::epic, "epic"}};
};
