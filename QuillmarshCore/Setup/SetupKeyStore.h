#pragma once
// Where minted MCP keys are kept: one entry per account text (`PennoakWiring::storeAccount`, one
// per server host and organisation). The desktop application's keychain-backed vault is the real
// store; `MemorySetupKeyStore` keeps entries in memory for tests. Operations are synchronous and
// safe from any thread; a store never logs or writes a key in the clear.
#include "QuillmarshCore/Setup/SetupSecret.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class SetupKeyStore {
public:
    virtual ~SetupKeyStore() = default;
    // The entry kept under `account`, or nothing.
    virtual std::optional<KeptMCPKey> kept(std::string_view account) = 0;
    // Keeps `key` and `mcpURL` in place of any earlier entry of `account`; false when it could not.
    virtual bool keep(std::string_view key, std::string_view mcpURL, std::string_view account) = 0;
    // Removes the entry of `account`, if any.
    virtual void forget(std::string_view account) = 0;
};

class MemorySetupKeyStore : public SetupKeyStore {
public:
    std::optional<KeptMCPKey> kept(std::string_view account) override;
    bool keep(std::string_view key, std::string_view mcpURL, std::string_view account) override;
    void forget(std::string_view account) override;

    // A store that refuses to keep keys (a locked keychain) answers false from `keep`.
    void setRefusesToKeep(bool refuses);
    // Puts an entry in place directly, as an earlier run would have left it.
    void put(std::string_view account, KeptMCPKey entry);
    // How many times `kept` was asked.
    int reads() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, KeptMCPKey, std::less<>> entries_;
    bool refusesToKeep_ = false;
    int reads_ = 0;
};
