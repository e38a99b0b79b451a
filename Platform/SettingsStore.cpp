#include "Platform/SettingsStore.h"

#include "Platform/Files.h"
#include "Platform/FolderClaim.h"
#include "Platform/Json.h"

#include <system_error>

void SettingsStore::setBoolean(std::string_view key, bool flag) { setValue(key, Json::Value(flag)); }

bool SettingsStore::boolean(std::string_view key) const {
    auto found = value(key);
    return found && found->is_boolean() && found->get<bool>();
}

std::optional<std::int64_t> SettingsStore::integer(std::string_view key) const {
    auto found = value(key);
    if (!found || !found->is_number()) return std::nullopt;
    try {
        return Json::decode<std::int64_t>(*found);
    } catch (const Json::DecodeError&) { return std::nullopt; }
}

std::optional<std::string> SettingsStore::text(std::string_view key) const {
    auto found = value(key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

namespace {

// The value at `key` of the settings object `settings`.
std::optional<Json::Value> member(const Json::Value& settings, std::string_view key) {
    auto found = settings.find(std::string(key));
    if (found == settings.end()) return std::nullopt;
    return *found;
}

// Sets `key` of the settings object `settings`; absent removes it.
void put(Json::Value& settings, std::string_view key, std::optional<Json::Value> value) {
    if (value)
        settings[std::string(key)] = std::move(*value);
    else
        settings.erase(std::string(key));
}

}

MemorySettingsStore::MemorySettingsStore() : values_(std::make_unique<Json::Value>(Json::Value::object())) {}
MemorySettingsStore::~MemorySettingsStore() = default;

std::optional<Json::Value> MemorySettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return member(*values_, key);
}

void MemorySettingsStore::setValue(std::string_view key, std::optional<Json::Value> value) {
    std::lock_guard lock(mutex_);
    put(*values_, key, std::move(value));
}

JSONFileSettingsStore::JSONFileSettingsStore(std::filesystem::path file, std::shared_ptr<const FolderClaim> claim)
    : file_(std::move(file)), claim_(std::move(claim)), reader_(claim_ && claim_->readOnly()),
      contents_(std::make_unique<Json::Value>(Json::Value::object())) {
    if (!reader_) Files::sweepTemporaries(FolderClaim::folderToRead(claim_.get()), file_);
    auto bytes = Files::read(FolderClaim::folderToRead(claim_.get()), file_, 16 * Files::MiB);
    // No file yet, or one that can't be opened: an empty store. One that can't be opened is moved
    // aside before the first write, not now: it may hold settings another user can read, and a store
    // that is never written leaves it where it is. Anything else that isn't a settings object (a
    // folder, a FIFO, a huge file) is kept aside at once, or, when it can't be now, before the first
    // write, which then says why.
    if (!bytes && bytes.error() == Files::ReadFailure::missing) return;
    if (!bytes && bytes.error() == Files::ReadFailure::unreadable) {
        toMoveAside_ = true;
        return;
    }
    auto parsed = bytes ? Json::tryParse(*bytes) : std::nullopt;
    if (parsed && parsed->is_object()) {
        *contents_ = std::move(*parsed);
    } else if (!reader_) {  // the owner moves it aside
        try {
            Files::moveAside(FolderClaim::folderToWrite(claim_.get()), file_);
        } catch (const std::system_error&) { toMoveAside_ = true; }
    }
}

JSONFileSettingsStore::~JSONFileSettingsStore() = default;

std::optional<Json::Value> JSONFileSettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return member(*contents_, key);
}

void JSONFileSettingsStore::setValue(std::string_view key, std::optional<Json::Value> value) {
    std::lock_guard lock(mutex_);
    put(*contents_, key, std::move(value));
    if (reader_) throw std::system_error(FolderClaim::refusal());
    const int folder = FolderClaim::folderToWrite(claim_.get());
    if (toMoveAside_) {
        try {
            Files::moveAside(folder, file_);
        } catch (const std::system_error& error) {
            // Gone meanwhile: nothing to keep. Anything else would lose it to the write.
            if (error.code() != std::errc::no_such_file_or_directory) throw;
        }
        toMoveAside_ = false;
    }
    Files::writeAtomically(folder, file_, Json::pretty(*contents_), 0600);
}
