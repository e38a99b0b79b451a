#pragma once
// The three channel calls the sessions store makes, as an interface, so the store reads through a
// client of the signed-in account or through a script of a test. The calls block; the store makes
// them off the main executor, so an implementation must take calls from any thread.
#include "PennoakCore/Channel/ChannelEndpoints.h"

#include <exception>
#include <optional>
#include <string>

class SessionsReading {
public:
    virtual ~SessionsReading() = default;
    virtual Pennoak::WorkSessionList sessions(const ChannelSource& source) const = 0;
    virtual Pennoak::ChannelFeed channel(const ChannelSource& source, const ChannelRead& read) const = 0;
    virtual Pennoak::ChannelEvent post(const ChannelSource& source, const ChannelPost& post) const = 0;
};

// The service's answer to the interface: its channel calls, heartbeats asked for.
class ClientSessionsReading : public SessionsReading {
public:
    explicit ClientSessionsReading(PennoakClient client) : client_(std::move(client)) {}
    Pennoak::WorkSessionList sessions(const ChannelSource& source) const override {
        return ChannelEndpoints::sessions(client_, source);
    }
    Pennoak::ChannelFeed channel(const ChannelSource& source, const ChannelRead& read) const override {
        return ChannelEndpoints::channel(client_, source, read, true);
    }
    Pennoak::ChannelEvent post(const ChannelSource& source, const ChannelPost& post) const override {
        return ChannelEndpoints::post(client_, source, post);
    }

private:
    PennoakClient client_;
};

// What a failed channel call means to the store: the channel's own refusal, the service's error, or
// only a sentence for anything else.
struct SessionsFailure {
    std::string sentence;
    std::optional<APIError> error = std::nullopt;
    std::optional<ChannelRefusal> refusal = std::nullopt;

    static SessionsFailure read(const std::exception_ptr& failure);
    // The service does not offer the route at all (as opposed to refusing one channel or session).
    bool saysNo() const;
};
