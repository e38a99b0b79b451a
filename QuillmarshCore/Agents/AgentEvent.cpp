/*
 * Turns hook-event lines into events and follows a growing events file: AgentEventTail::readNew
 * reads the bytes past its offset, AgentEventReader::consume splits them at line feeds while
 * carrying an unfinished line across calls, and AgentEvent::parse turns each complete line into an
 * event, so the tail's offset and the reader's pending bytes must always move together.
 */
#include "QuillmarshCore/Agents/AgentEvent.h"

#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <cmath>

namespace {

// Seconds since 1970 as a date; nothing unless a positive number whose milliseconds fit.
std::optional<Date> instant(const Json::Value& object) {
    auto found = object.find("at");
    if (found == object.end() || !found->is_number()) return std::nullopt;
    double seconds = found->get<double>();
    // Rejects zero, negatives and NaN; the bound keeps seconds times 1000 inside int64, since
    // 9.0e15 s is 9.0e18 ms against a maximum near 9.22e18. A time of 1767225600 becomes
    // 1767225600000 ms.
    if (!(seconds > 0) || seconds >= 9.0e15) return std::nullopt;
    return Date{std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000)))};
}

}

std::optional<AgentEvent> AgentEvent::parse(std::string_view line) {
    auto trimmed = Text::trimmed(line);
    if (trimmed.empty()) return std::nullopt;
    auto json = Json::tryParse(trimmed);
    if (!json || !json->is_object()) return std::nullopt;
    auto word = JsonFields::text(*json, "event");
    auto kind = word ? fromRawValue<Kind>(*word) : std::nullopt;
    if (!kind) return std::nullopt;

    AgentEvent event;
    event.kind = *kind;
    // Only waiting events carry a reason; a missing or unknown one becomes unspecified, and other
    // kinds keep none even when the line names one.
    if (*kind == Kind::waitingOnPerson) {
        auto reason = JsonFields::text(*json, "reason");
        event.reason = (reason ? fromRawValue<WaitReason>(*reason) : std::nullopt).value_or(WaitReason::unspecified);
    }
    event.at = instant(*json);
    auto files = json->find("files");
    // Only a JSON true counts; a string "true" or the number 1 leaves files false.
    event.files = files != json->end() && files->is_boolean() && files->get<bool>();
    event.hook = JsonFields::text(*json, "hook");
    return event;
}

std::vector<AgentEvent> AgentEventReader::consume(std::string_view bytes) {
    std::vector<AgentEvent> events;
    size_t start = 0;
    for (size_t feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n', start)) {
        std::string_view piece = bytes.substr(start, feed - start);
        start = feed + 1;
        if (skippingOversizedLine) {  // the end of a line already given up
            skippingOversizedLine = false;
            pending.clear();
            continue;
        }
        pending.append(piece);
        if (auto event = AgentEvent::parse(Text::repairedUtf8(pending))) events.push_back(std::move(*event));
        pending.clear();
    }
    if (!skippingOversizedLine) {
        pending.append(bytes.substr(start));
        // Only the unfinished remainder is measured; a line whose feed arrives in the same call is
        // parsed at any length. With 60000 bytes pending and a 10000-byte tail, 70000 > 65536, so
        // all is dropped and the next line feed ends the skip.
        if (pending.size() > maxLineBytes) {
            pending.clear();
            pending.shrink_to_fit();
            skippingOversizedLine = true;
        }
    }
    return events;
}

void AgentEventReader::reset() {
    pending.clear();
    skippingOversizedLine = false;
}

std::vector<AgentEvent> AgentEventTail::readNew() {
    auto opened = ::Files::openRegular(file_);
    // A missing or unopenable file leaves offset and reader as they were, so reading resumes where
    // it stopped once the file can be opened again.
    if (!opened) return {};
    if (opened->size < offset_) {  // truncated or replaced: from the start again
        offset_ = 0;
        reader_.reset();
    }
    if (opened->size == offset_) return {};
    auto bytes = Descriptors::readFrom(opened->file.get(), offset_);
    if (!bytes || bytes->empty()) return {};
    offset_ += bytes->size();
    return reader_.consume(*bytes);
}
