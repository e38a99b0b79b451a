#pragma once
// What the person reads when a message finds no live session to read it, chosen by the state of the
// log's unattended run, and the one thing offered instead: sending an awaiting run back to its
// builder with the message as the note. Pure functions.
#include "PennoakCore/Channel/ChannelEndpoints.h"
#include "PennoakCore/Runs/RunStatus.h"

#include <optional>
#include <string>

struct ChannelReply {
    enum class Offer { none, sendBack };

    std::string sentence;
    Offer offer = Offer::none;

    // `status` is the run's as the caller knows it (absent: the log has no run); `canSendBack` the
    // caller's verdict that it may be sent back now, which only a run awaiting review uses.
    static ChannelReply noLiveSession(std::optional<Pennoak::RunStatus> status, bool canSendBack);
    // The same, the refusal's run status winning when it is one of the run's own words.
    static ChannelReply noLiveSession(const ChannelRefusal::NoLiveSession& refusal,
                                      std::optional<Pennoak::RunStatus> run, bool canSendBack);

    bool operator==(const ChannelReply&) const = default;
};
