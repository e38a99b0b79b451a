/*
 * Follows a gate run through the events file its script appends to. LineTail::readNew hands over
 * whole new lines from a saved offset, and GateEvent::parse turns each line into an event or drops
 * it. GateProgress::apply moves the matching step from queued to running to finished. finish
 * builds the GateRecord and marks later queued steps notReached when a gate doesn't pass. resume
 * reads run.json and replays the lines already in the file, leaving the tail ready for newer ones.
 */
#include "QuillmarshCore/Gates/GateProgress.h"

#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <cmath>

namespace {

// Longer trimmed lines are refused before any JSON parsing.
constexpr std::size_t maxLineBytes = 4096;

const Json::Value* number(const Json::Value& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return nullptr;  // true and false are no numbers here
    return &*found;
}

// A whole number strictly between -limit and limit, written with or without a fraction part.
std::optional<int> whole(const Json::Value* value, double low, double high) {
    // The low bound is inclusive and the high bound exclusive. For the gate, 999 passes and 1000
    // fails. A value of 3.0 reads as 3, while 3.5 and non-finite values are refused.
    if (!value) return std::nullopt;
    double n = value->get<double>();
    if (!std::isfinite(n) || n != std::floor(n) || n < low || n >= high) return std::nullopt;
    return static_cast<int>(n);
}

bool allOf(std::string_view text, std::size_t most, bool (*allowed)(char)) {
    // Empty text, and text longer than `most`, fail before any character is checked.
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}

}

std::optional<GateEvent> GateEvent::parse(std::string_view line) {
    std::string trimmed = Text::trimmed(line);
    if (trimmed.empty() || trimmed.size() > maxLineBytes) return std::nullopt;
    auto object = Json::tryParse(trimmed);
    if (!object || !object->is_object()) return std::nullopt;

    GateEvent event;
    // A missing or non-text "run" rejects the whole line, since the run id is what ties an event
    // to its run.
    auto run = JsonFields::text(*object, "run");
    if (!run) return std::nullopt;
    event.run = std::move(*run);
    auto word = JsonFields::text(*object, "event");
    if (word == "started")
        event.kind = Kind::started;
    else if (word == "finished")
        event.kind = Kind::finished;
    else
        return std::nullopt;
    // The gate index must be 0 to 999. The status may be absent here and ranges from -99999 to
    // 99999; whether it is required depends on the kind, checked below.
    auto gate = whole(number(*object, "gate"), 0, 1000);
    if (!gate) return std::nullopt;
    event.gate = *gate;
    event.status = whole(number(*object, "status"), -99'999, 100'000);
    event.stopped = JsonFields::isTrue(*object, "stopped");
    event.dirty = JsonFields::isTrue(*object, "dirty");
    // A head or tree of the wrong shape is dropped without rejecting the line.
    if (auto head = JsonFields::text(*object, "head"); head && isCommit(*head)) event.head = std::move(head);
    if (auto tree = JsonFields::text(*object, "tree"); tree && isFingerprint(*tree)) event.tree = std::move(tree);
    // Seconds are rounded to whole milliseconds, so 1.2345 becomes 1235 ms. A zero, negative or
    // non-finite time leaves `at` absent, and apply then uses the time the line was received.
    if (const Json::Value* at = number(*object, "at")) {
        double seconds = at->get<double>();
        // Beyond what a date holds counts as no time at all.
        if (std::isfinite(seconds) && seconds > 0 && seconds < 9.0e15)
            event.at = Date(std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000))));
    }
    // A finished event must carry a status, because finish derives the outcome from it.
    if (event.kind == Kind::finished && !event.status) return std::nullopt;
    return event;
}

bool GateEvent::isCommit(std::string_view text) {
    // Only lower-case hexadecimal counts, so parse drops an upper-case hash.
    return text.size() >= 7 && allOf(text, 64, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool GateEvent::isFingerprint(std::string_view text) {
    return allOf(text, 64, [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

std::vector<std::string> LineTail::readNew() {
    auto opened = ::Files::openRegular(file_);
    if (!opened) return {};
    // The unfinished line belonged to the old contents, so it is discarded along with the offset.
    if (opened->size < offset_) {  // cut short or replaced: from the start again
        offset_ = 0;
        pending_.clear();
    }
    if (offset_ >= opened->size) return {};
    // The offset advances by the bytes actually returned, not by the size seen at opening.
    auto bytes = Descriptors::readFrom(opened->file.get(), offset_);
    if (!bytes || bytes->empty()) return {};
    offset_ += bytes->size();
    pending_ += *bytes;

    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each line feed closes a line; text after the last one stays pending. For example, "a\nb"
    // yields "a" and keeps "b".
    for (std::size_t feed = pending_.find('\n'); feed != std::string::npos; feed = pending_.find('\n', start)) {
        lines.push_back(Text::repairedUtf8(std::string_view(pending_).substr(start, feed - start)));
        start = feed + 1;
    }
    pending_.erase(0, start);
    // A partial line over 64 KiB is discarded whole. The rest of it, once its line feed arrives,
    // comes back as a line on its own.
    if (pending_.size() > maxPendingBytes) {
        pending_.clear();
        pending_.shrink_to_fit();
    }
    return lines;
}

bool GateProgress::isOver() const {
    // A plan with no gates has no steps, so it counts as over at once.
    for (const auto& step : steps_)
        if (step.kind == Step::Kind::queued || step.kind == Step::Kind::running) return false;
    return true;
}

std::vector<GateRecord> GateProgress::records() const {
    std::vector<GateRecord> records;
    for (const auto& step : steps_)
        if (step.record) records.push_back(*step.record);
    return records;
}

std::optional<GateProgress::Step> GateProgress::step(std::string_view named) const {
    // Steps line up with run_.gates by index, because the constructor sizes steps_ from the plan.
    // So the first gate with the name picks its step.
    for (std::size_t i = 0; i < run_.gates.size(); ++i)
        if (run_.gates[i].name == named) return steps_[i];
    return std::nullopt;
}

std::optional<GateRecord> GateProgress::apply(const GateEvent& event, Date receivedAt) {
    // The negative check keeps the cast to size_t from wrapping.
    if (event.run != run_.id || event.gate < 0 || static_cast<std::size_t>(event.gate) >= steps_.size())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(event.gate);
    // The script's own time wins; receivedAt is used only when the line had none.
    const Date time = event.at.value_or(receivedAt);
    Step& step = steps_[index];
    if (event.kind == GateEvent::Kind::started) {
        // A started event only moves a queued step. A repeated start, or one for a finished or
        // notReached step, changes nothing.
        if (step.kind == Step::Kind::queued) step = Step::running(time, event.head, event.tree, event.dirty);
        return std::nullopt;
    }
    if (step.kind == Step::Kind::running)
        return finish(index, event.status, event.stopped, step.since, step.head, step.tree, step.dirty, time);
    // A finish with no start seen still records a result. Its start and end are both the finish
    // time, and it has no head, tree or dirty state.
    if (step.kind == Step::Kind::queued)
        return finish(index, event.status, event.stopped, time, std::nullopt, std::nullopt, false, time);
    // A second finished line for a step already finished or notReached yields no second record.
    return std::nullopt;
}

std::optional<GateRecord> GateProgress::abandon(Date at) {
    std::optional<GateRecord> stopped;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        Step& step = steps_[i];
        // Every running step is finished as stopped, but only the record of the last one is
        // returned.
        if (step.kind == Step::Kind::running)
            stopped = finish(i, std::nullopt, true, step.since, step.head, step.tree, step.dirty, at);
        else if (step.kind == Step::Kind::queued)
            step = Step::notReached();
    }
    return stopped;
}

GateRecord GateProgress::finish(std::size_t index, std::optional<int> status, bool stopped, Date since,
                                std::optional<std::string> head, std::optional<std::string> tree, bool dirty,
                                Date end) {
    using Outcome = GateRecord::Outcome;
    GateRecord record;
    record.name = run_.gates[index].name;
    record.command = run_.gates[index].command;
    // Exit 0 passes even when stopped is set. No status, or a non-zero status with stopped, gives
    // stopped; any other non-zero status gives failed. For example, status 2 unstopped is failed,
    // and status 130 stopped is stopped.
    record.outcome = status == 0 ? Outcome::passed : (!status || stopped ? Outcome::stopped : Outcome::failed);
    record.exitCode = status;
    record.head = std::move(head);
    record.tree = std::move(tree);
    record.dirty = dirty;
    record.startedAt = since;
    record.finishedAt = end;
    steps_[index] = Step::finished(record);
    // Mirrors the script ending at the first gate that doesn't pass: later queued steps become
    // notReached, while steps already past queued keep their state.
    if (record.outcome != Outcome::passed)
        for (std::size_t later = index + 1; later < steps_.size(); ++later)
            if (steps_[later].kind == Step::Kind::queued) steps_[later] = Step::notReached();
    return record;
}

namespace GateScript {

std::optional<Resumed> resume(const Files& files, const std::function<Date()>& now) {
    // run.json is read with a 16 MiB cap; a failed read yields nothing.
    auto text = ::Files::read(files.manifest(), 16 * ::Files::MiB);
    if (!text) return std::nullopt;
    std::optional<GateRun> run;
    try {
        // A parse error or a bad run throws and becomes nothing, so `run` holds a value past this
        // point.
        run = GateRun::fromJson(Json::parse(*text));
    } catch (const std::exception&) { return std::nullopt; }
    Resumed resumed{GateProgress(std::move(*run)), LineTail(files.events())};
    // Replays each complete line already written. The records returned while replaying are dropped
    // here, and progress.records() gives them back.
    for (const auto& line : resumed.tail.readNew())
        if (auto event = GateEvent::parse(line)) resumed.progress.apply(*event, now());
    return resumed;
}

}
