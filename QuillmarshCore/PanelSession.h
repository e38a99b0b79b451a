#pragma once
// Which pane of a workspace the side panel shows, and the questions of the window around it.
#include "QuillmarshCore/Pane.h"

#include <set>

namespace PanelSession {

// The pane kinds whose terminals run agents.
inline const std::set<Pane::Kind>& agentKinds() {
    static const std::set<Pane::Kind> kinds{Pane::Kind::agent, Pane::Kind::unattended};
    return kinds;
}

}
