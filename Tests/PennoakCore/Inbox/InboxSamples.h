/*
 * at parses ISO 8601 text and dereferences the result, so each literal must parse; event fills a
 * FeedEvent with defaults for everything but the id.
 */
#pragma once
#include "PennoakCore/Inbox/InboxEntry.h"
#include "Platform/Iso8601.h"

#include <string>

namespace InboxSamples {

inline Date at(const char* text) { return *Iso8601::parse(text); }

inline Pennoak::FeedEvent event(std::string id, std::string type = "note_added", std::string message = "",
                                std::string actor = "Ann Lee", Date createdAt = at("2026-03-05T14:07:09Z")) {
    return {std::move(id), std::move(type), std::move(message), std::move(actor), createdAt, {"web", "Web"},
            std::nullopt, false};
}

}
