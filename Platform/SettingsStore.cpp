#include "Platform/SettingsStore.h"

#include "Platform/Files.h"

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

std::optional<Json::Value> MemorySettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void MemorySettingsStore::setValue(std::string_view key, std::optional<Json::Value> value) {
    std::lock_guard lock(mutex_);
    if (value)
        values_.insert_or_assign(std::string(key), std::move(*value));
    else if (auto found = values_.find(key); found != values_.end())
        values_.erase(found);
}

JSONFileSettingsStore::JSONFileSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    auto bytes = Files::read(file_, 16 * Files::MiB);
    // No file yet, or one that can't be opened: an empty store. Anything else that isn't a
    // settings object (a folder, a FIFO, a huge file) is kept aside.
    if (!bytes && (bytes.error() == Files::ReadFailure::missing || bytes.error() == Files::ReadFailure::unreadable))
        return;
    auto parsed = bytes ? Json::tryParse(*bytes) : std::nullopt;
    if (parsed && parsed->is_object())
        contents_ = std::move(*parsed);
    else
        Files::moveAside(file_);
}

std::optional<Json::Value> JSONFileSettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = contents_.find(std::string(key));
    if (found == contents_.end()) return std::nullopt;
    return *found;
}

void JSONFileSettingsStore::setValue(std::string_view key, std::optional<Json::Value> value) {
    std::lock_guard lock(mutex_);
    if (value)
        contents_[std::string(key)] = std::move(*value);
    else
        contents_.erase(std::string(key));
    Files::writeAtomically(file_, Json::pretty(contents_), 0600);
}
