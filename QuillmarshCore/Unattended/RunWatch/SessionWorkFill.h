#pragma once
// The cloud sessions a run building on this machine records in its run folder, merged into the
// run's finished session work view, so the view lists them with their web links even before the
// service's records name them. It only appends sessions and fills in missing links.
#include "PennoakCore/Channel/SessionWork.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatchState.h"

#include <vector>

namespace RunWatch {

// Each session matched by id (when it has one) or by its link: an unmatched one is appended
// (client "cloud", working only while `live` and not finished); a match without a link gets it,
// and so does the waiting question of the session with that id. Nothing already set changes.
void fill(SessionWork& view, const std::vector<State::Session>& sessions, bool live);

}
