/*
 * Chooses the sentence a person reads when a message finds no live session, switching on the run's
 * status. It attaches the send-back offer only for a run awaiting review that the caller says may
 * be sent back. The refusal overload only settles which status to switch on, then calls the status
 * overload.
 */
#include "PennoakCore/Channel/ChannelReply.h"

using Pennoak::RunStatus;

ChannelReply ChannelReply::noLiveSession(std::optional<RunStatus> status, bool canSendBack) {
    if (!status) return {"No session is running on this log right now, so nobody would read a message."};
    switch (*status) {
    case RunStatus::queued:
        return {"This run is queued and will start soon. Your message is kept here: send it once the builder has "
                "started."};
    case RunStatus::building:
    case RunStatus::reviewing:
        return {"No session is running right now because the run is between two of them. Your message is kept "
                "here: try again in a moment."};
    case RunStatus::awaitingReview:
        if (canSendBack)
            return {"This run is waiting for your review, so no session is running to read a message. You can send "
                    "it back to the builder with your message as the note.",
                    Offer::sendBack};
        return {"This run is waiting for review, so no session is running to read a message."};
    case RunStatus::approved:
        return {"This run is approved and on its way to being merged, so no session is left to read a message."};
    case RunStatus::merged:
    case RunStatus::failed:
    case RunStatus::cancelled: return {"This run has finished, so no session is left to read a message."};
    // An unknown status leaves the switch and gets the general sentence below.
    case RunStatus::unknown: break;
    }
    return {"No session is running on this run, so nobody would read a message."};
}

ChannelReply ChannelReply::noLiveSession(const ChannelRefusal::NoLiveSession& refusal, std::optional<RunStatus> run,
                                         bool canSendBack) {
    // Only the run's own nine words count; "unknown" among them.
    auto told = refusal.runStatus ? fromRawValue<RunStatus>(*refusal.runStatus) : std::nullopt;
    return noLiveSession(told ? told : run, canSendBack);
}
