/*
 * Keeps MCP key entries in memory for tests. Every operation holds the one mutex, so entries, the
 * refusal flag and the read count stay consistent across threads. `kept` counts every lookup,
 * misses included. `put` writes even when the store refuses to keep keys.
 */
#include "QuillmarshCore/Setup/SetupKeyStore.h"

std::optional<KeptMCPKey> MemorySetupKeyStore::kept(std::string_view account) {
    std::lock_guard lock(mutex_);
    ++reads_;
    auto found = entries_.find(account);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

bool MemorySetupKeyStore::keep(std::string_view key, std::string_view mcpURL, std::string_view account) {
    std::lock_guard lock(mutex_);
    // Refusal is checked before any write, so a refusing store leaves the account's earlier entry
    // as it was.
    if (refusesToKeep_) return false;
    entries_.insert_or_assign(std::string(account), KeptMCPKey{std::string(key), std::string(mcpURL)});
    return true;
}

void MemorySetupKeyStore::forget(std::string_view account) {
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(account); found != entries_.end()) entries_.erase(found);
}

void MemorySetupKeyStore::setRefusesToKeep(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesToKeep_ = refuses;
}

void MemorySetupKeyStore::put(std::string_view account, KeptMCPKey entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::string(account), std::move(entry));
}

int MemorySetupKeyStore::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}
