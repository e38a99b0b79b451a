#include "QuillmarshCore/Harness/HarnessCache.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

namespace {

// Far beyond any board's harness; a larger file in its place is no copy.
constexpr std::uint64_t copyLimit = 64 * Files::MiB;

std::string safe(std::string_view text) {
    std::string out;
    for (auto character : Text::characters(text)) {
        if (character == "-" || character == "." || Text::isLetter(character) || Text::isNumber(character))
            out += character;
        else
            out += '_';
    }
    return out;
}

std::string baseName(const HarnessCache& cache, std::string_view board) {
    std::string name = "harness-" + safe(cache.server);
    if (cache.account) name += "-" + safe(*cache.account);
    return name + "-" + safe(board);
}

}

std::optional<std::filesystem::path> HarnessCache::file(std::string_view board) const {
    if (!directory) return std::nullopt;
    return *directory / (baseName(*this, board) + ".json");
}

std::optional<std::filesystem::path> HarnessCache::legacyOrderFile(std::string_view board) const {
    if (!directory) return std::nullopt;
    return *directory / (baseName(*this, board) + ".order.json");
}

std::optional<HarnessCache::Copy> HarnessCache::load(std::string_view board) const {
    auto path = file(board);
    if (!path) return std::nullopt;
    Files::sweepTemporaries(*path);
    auto bytes = Files::read(*path, copyLimit);
    if (!bytes) return std::nullopt;
    if (auto json = Json::tryParse(*bytes); json && json->is_object()) {
        try {
            return Copy{Json::required<Pennoak::HarnessRead>(*json, "read"), Json::required<Date>(*json, "at")};
        } catch (const Json::DecodeError&) {}
    }
    // Kept for a look rather than overwritten by the next good read; a failure to move it is as
    // silent as the rest.
    try {
        Files::moveAside(*path);
    } catch (const std::exception&) {}
    return std::nullopt;
}

void HarnessCache::save(const Copy& copy, std::string_view board) const {
    auto path = file(board);
    if (!path) return;
    std::error_code ignored;
    std::filesystem::create_directories(*directory, ignored);
    Json::Value json = Json::Value::object();
    json["read"] = copy.read.toJson();
    json["at"] = HarnessDates::string(copy.at);
    try {
        Files::writeAtomically(*path, Json::compact(json));
    } catch (const std::exception&) {
        // The copy is best-effort: the old one (or none) stays in place.
    }
    std::filesystem::remove(*legacyOrderFile(board), ignored);
}
