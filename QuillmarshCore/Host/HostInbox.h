#pragma once
// A thread-safe store of the messages a host client received, with queries by kind and shell and
// the text of a shell's output. Queries work on a snapshot, so receiving may go on meanwhile.
#include "QuillmarshCore/Host/HostMessage.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HostInbox {
public:
    void receive(const HostMessage& message);
    void markClosed();
    bool closed() const;
    std::vector<HostMessage> all() const;

    // The first or last message of `kind` (and, when `id` is given, with that "id").
    std::optional<HostMessage> first(HostMessage::Kind kind, const std::optional<std::string>& id = std::nullopt) const;
    std::optional<HostMessage> last(HostMessage::Kind kind, const std::optional<std::string>& id = std::nullopt) const;

    // The shell's replay and output in arrival order, as UTF-8 with invalid bytes replaced.
    std::string text(const std::string& id) const;
    // The same without the replay: "output" messages only.
    std::string liveText(const std::string& id) const;

private:
    std::string joined(const std::string& id, bool withReplay) const;

    mutable std::mutex lock_;
    std::vector<HostMessage> messages_;
    bool isClosed_ = false;
};
