/*
 * Merges each recorded cloud session into the view. A session already listed (same agent id, or
 * same link) only gains a link it lacked, while an unlisted one is appended with its round, role
 * and link. The waiting question takes the link of the recorded session whose agent id it names.
 */
#include "QuillmarshCore/Unattended/RunWatch/SessionWorkFill.h"

#include <algorithm>

namespace RunWatch {

void fill(SessionWork& view, const std::vector<State::Session>& sessions, bool live) {
    for (const auto& recorded : sessions) {
        const Url& link = recorded.cloud.url;
        auto match = std::ranges::find_if(view.sessions, [&](const SessionWork::Session& session) {
            // A recorded session without an agent id can match only by its link.
            return (recorded.id && session.id == *recorded.id) || session.url == link;
        });
        if (match == view.sessions.end()) {
            SessionWork::Session added;
            added.id = recorded.id.value_or(recorded.cloud.id);
            added.role = Pennoak::SessionRole::of(recorded.role);
            added.round = recorded.round;
            added.client = "cloud";
            added.url = link;
            added.state = live && !recorded.finished ? SessionWork::SessionState::working()
                                                     : SessionWork::SessionState::ended();
            view.sessions.push_back(std::move(added));
        } else if (!match->url) {
            match->url = link;
        }
        if (view.waiting && !view.waiting->url && recorded.id && *recorded.id == view.waiting->sessionID)
            view.waiting->url = link;
    }
}

}
