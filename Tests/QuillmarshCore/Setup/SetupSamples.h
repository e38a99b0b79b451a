#pragma once
// The server, its MCP address and the one agent the setup tests wire, shared by those tests.
#include "QuillmarshCore/Setup/Wiring.h"

namespace SetupSamples {

inline const Url server = *Url::parse("https://pennoak.app");
inline const Url mcp = *Url::parse("https://pennoak.app/api/mcp");

inline Wiring::Target claude() { return {AgentAccount{AgentCLI::claude, "claude", {}, {}}}; }

}
