/*
 * Default bodies for the harness service interface, so that an implementation overriding only the
 * plain read is complete and read-only. The read by status drops the status and forwards to the
 * plain read. Every other call throws `APIError::invalid` with `readOnlySentence` before it
 * returns anything.
 */
#include "QuillmarshCore/Harness/HarnessAPI.h"

#include "PennoakCore/Client/PennoakClient.h"

namespace {

// `[[noreturn]]` lets each value-returning method below end on this call without a return
// statement.
[[noreturn]] void refuseAllButReading() { throw APIError::invalid(std::string(HarnessAPI::readOnlySentence)); }

}

// The status is ignored, so an override of the plain read alone also answers reads by status.
Pennoak::HarnessRead HarnessAPI::harness(std::string_view board, Pennoak::HarnessReadStatus) const {
    return harness(board);
}

// Each write and lookup below refuses in the same way, whatever its arguments.
Pennoak::HarnessEntryWrite HarnessAPI::createHarnessEntry(std::string_view, const Pennoak::HarnessNewEntry&) const {
    refuseAllButReading();
}

Pennoak::HarnessEntryWrite HarnessAPI::editHarnessEntry(std::string_view, std::int64_t,
                                                        const Pennoak::HarnessEntryPatch&) const {
    refuseAllButReading();
}

Pennoak::HarnessEntryWrite HarnessAPI::retireHarnessEntry(std::string_view, std::int64_t,
                                                          const Pennoak::HarnessRetire&) const {
    refuseAllButReading();
}

Pennoak::HarnessEntryWrite HarnessAPI::unretireHarnessEntry(std::string_view, std::int64_t,
                                                            const Pennoak::HarnessRetire&) const {
    refuseAllButReading();
}

Pennoak::HarnessEntry HarnessAPI::harnessEntry(std::string_view, std::int64_t) const { refuseAllButReading(); }

std::vector<Pennoak::HarnessVersion> HarnessAPI::harnessVersions(std::string_view, std::int64_t) const {
    refuseAllButReading();
}

Pennoak::HarnessStage HarnessAPI::createHarnessStage(std::string_view, const Pennoak::HarnessNewStage&) const {
    refuseAllButReading();
}

Pennoak::HarnessStage HarnessAPI::editHarnessStage(std::string_view, std::string_view,
                                                   const Pennoak::HarnessStagePatch&) const {
    refuseAllButReading();
}

Pennoak::HarnessStage HarnessAPI::retireHarnessStage(std::string_view, std::string_view) const {
    refuseAllButReading();
}
