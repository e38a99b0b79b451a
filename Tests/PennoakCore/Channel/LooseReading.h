#pragma once
// Loose values, events and sessions from JSON fixtures written inline, for the tests of the
// channel's readers and views.
#include "PennoakCore/Channel/ChannelEvent.h"
#include "PennoakCore/Models/WorkSession.h"
#include "Platform/Iso8601.h"
#include "Platform/LooseJSON.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace LooseReading {

// The instant an ISO 8601 time names, for the times the fixtures are written at.
inline Date at(std::string_view text) { return *Iso8601::parse(text); }

inline LooseJSON loose(std::string_view json) {
    auto value = LooseJSON::parse(json);
    if (!value) ADD_FAILURE() << "not JSON: " << json;
    return value.value_or(LooseJSON());
}

// The events of a JSON array, each read by the channel's reader; one that does not read fails the test.
inline std::vector<Pennoak::ChannelEvent> events(std::string_view json) {
    std::vector<Pennoak::ChannelEvent> read;
    for (const auto& element : loose(json).list().value_or(LooseJSON::Array{})) {
        auto event = Pennoak::ChannelEvent::read(element);
        if (event)
            read.push_back(*event);
        else
            ADD_FAILURE() << "an event didn't read in " << json;
    }
    return read;
}

inline std::vector<Pennoak::WorkSession> sessions(std::string_view json) {
    return Pennoak::WorkSessionList::read(loose(R"({"sessions":)" + std::string(json) + "}")).sessions;
}

}
