/*
 * Turns service wire words into readable labels, keeps only http and https links, and reads
 * sessions field by field from loose JSON. Every field but the id may fail on its own without
 * failing the session, and list reading counts the entries it drops instead of failing.
 */
#include "PennoakCore/Models/WorkSession.h"

#include "Platform/LooseJSON.h"
#include "Platform/Text.h"

namespace Pennoak {

std::string label(const SessionRole& role) {
    switch (role.value) {
    case SessionRoleCase::builder: return "Builder";
    case SessionRoleCase::reviewer: return "Reviewer";
    case SessionRoleCase::interactive: return "Interactive";
    case SessionRoleCase::unknown: break;
    }
    // Only the unknown case reaches here, and it labels the service's own word.
    return plainWords(role.word);
}

std::string plainWords(std::string_view word) {
    std::string spaced(word);
    // Underscores become spaces before trimming, so "_draft_" ends up as "draft".
    for (char& c : spaced)
        if (c == '_') c = ' ';
    std::string trimmed = Text::trimmedSpaces(spaced);
    // Only the first scalar is upper-cased (fully: "ß" gives "SS"); the rest stays as written.
    std::size_t firstScalarEnd = 0;
    // The callback stops the walk after one scalar, keeping its end offset; empty text never calls
    // it, so the offset stays 0 and the result is empty.
    Text::forEachScalar(trimmed, [&](int64_t, int64_t end, int32_t) {
        firstScalarEnd = std::size_t(end);
        return false;
    });
    return Text::uppercased(trimmed.substr(0, firstScalarEnd)) + trimmed.substr(firstScalarEnd);
}

std::optional<Url> webLink(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !url->host || url->host->empty()) return std::nullopt;
    // Only the scheme comparison ignores case, so "HTTPS" passes; the parsed address is returned
    // unchanged.
    auto scheme = Text::lowercased(url->scheme);
    if (scheme != "https" && scheme != "http") return std::nullopt;
    return url;
}

std::optional<WorkSession> WorkSession::read(const LooseJSON& value) {
    if (!Loose::filledObject(&value)) return std::nullopt;
    auto id = Loose::text(value["id"]);
    // An id that reads but is empty is dropped like a missing one.
    if (!id || id->empty()) return std::nullopt;
    WorkSession session{*id};
    // role stays absent unless the word reads.
    if (auto role = Loose::words(value["role"])) session.role = SessionRole::of(*role);
    session.client = Loose::words(value["client"]);
    session.round = Loose::integer(value["round"]);
    session.startedBy = Loose::words(value["startedBy"]);
    session.userId = Loose::words(value["userId"]);
    session.cloudSessionId = Loose::words(value["cloudSessionId"]);
    // A url that reads but is not an http or https address with a host leaves url absent.
    if (auto url = Loose::words(value["url"])) session.url = webLink(*url);
    session.headSha = Loose::words(value["headSha"]);
    session.startedAt = Loose::date(value["startedAt"]);
    session.lastSeenAt = Loose::date(value["lastSeenAt"]);
    session.expiresAt = Loose::date(value["expiresAt"]);
    session.endedAt = Loose::date(value["endedAt"]);
    session.endReason = Loose::words(value["endReason"]);
    session.runId = Loose::words(value["runId"]);
    // ownerName is looked up only when an owner entry exists.
    if (auto* owner = value["owner"]) session.ownerName = Loose::words((*owner)["name"]);
    session.live = Loose::flag(value["live"]);
    session.mine = Loose::flag(value["mine"]);
    return session;
}

WorkSessionList WorkSessionList::read(const LooseJSON& value) {
    WorkSessionList list;
    auto* entries = value["sessions"];
    auto elements = entries ? entries->list() : std::nullopt;
    if (!elements) return list;
    for (const auto& element : *elements) {
        // Three entries, one lacking an id, give two sessions and skipped 1.
        if (auto session = WorkSession::read(element))
            list.sessions.push_back(std::move(*session));
        else
            ++list.skipped;
    }
    return list;
}

}
