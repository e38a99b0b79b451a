/*
 * Stores received messages under one mutex. Every query first copies the whole list through `all`
 * and then searches that copy without holding the lock, so a message received during a query is
 * not seen by that query.
 */
#include "QuillmarshCore/Host/HostInbox.h"

#include "Platform/Text.h"

#include <algorithm>

namespace {

bool matches(const HostMessage& message, HostMessage::Kind kind, const std::optional<std::string>& id) {
    if (message.kind() != kind) return false;
    // With no `id`, every message of the kind matches; with an `id`, a message without one never
    // matches.
    return !id || message.id() == id;
}

}

void HostInbox::receive(const HostMessage& message) {
    std::lock_guard guard(lock_);
    messages_.push_back(message);
}

void HostInbox::markClosed() {
    std::lock_guard guard(lock_);
    isClosed_ = true;
}

bool HostInbox::closed() const {
    std::lock_guard guard(lock_);
    return isClosed_;
}

std::vector<HostMessage> HostInbox::all() const {
    std::lock_guard guard(lock_);
    return messages_;
}

std::optional<HostMessage> HostInbox::first(HostMessage::Kind kind, const std::optional<std::string>& id) const {
    auto snapshot = all();
    // A forward search, so this is the earliest arrival that matches.
    auto found = std::find_if(snapshot.begin(), snapshot.end(), [&](auto& m) { return matches(m, kind, id); });
    if (found == snapshot.end()) return std::nullopt;
    return *found;
}

std::optional<HostMessage> HostInbox::last(HostMessage::Kind kind, const std::optional<std::string>& id) const {
    auto snapshot = all();
    // A reverse search, so this is the latest arrival that matches.
    auto found = std::find_if(snapshot.rbegin(), snapshot.rend(), [&](auto& m) { return matches(m, kind, id); });
    if (found == snapshot.rend()) return std::nullopt;
    return *found;
}

std::string HostInbox::joined(const std::string& id, bool withReplay) const {
    std::string bytes;
    for (const auto& message : all()) {
        // "attached" messages carry the replay, so `text` includes it and `liveText` skips it.
        bool wanted = message.kind() == HostMessage::Kind::output ||
                      (withReplay && message.kind() == HostMessage::Kind::attached);
        if (wanted && message.id() == id) bytes += message.payload;
    }
    // Repair runs once on the joined bytes, so a character split across two payloads is kept
    // whole.
    return Text::repairedUtf8(bytes);
}

std::string HostInbox::text(const std::string& id) const { return joined(id, true); }

std::string HostInbox::liveText(const std::string& id) const { return joined(id, false); }
