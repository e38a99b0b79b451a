#pragma once
// The briefs of the map agents: lists of lines joined by line feeds, with one line feed at the end.
// Pure: text in, text out.
#include <string>
#include <string_view>

namespace MapPrompts {

// Has the agent make the first map with the plugin's map skill ("/pennoak:map init").
std::string createMap(std::string_view repo);

}
