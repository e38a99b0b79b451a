#pragma once
// Where the account's tokens live. The desktop application supplies the real vault (its keychain);
// `MemoryTokenVault` keeps tokens in memory for tests. Every call names the vault host: the host
// of the service's base address. The account only reads the borrowed token, which belongs to the
// service's own desktop app. A vault never logs or writes a token in the clear.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class TokenVault {
public:
    virtual ~TokenVault() = default;
    virtual std::optional<std::string> ownToken(std::string_view host) = 0;
    // True when the token was kept.
    virtual bool keep(std::string_view token, std::string_view host) = 0;
    virtual void deleteOwnToken(std::string_view host) = 0;
    virtual std::optional<std::string> borrowedToken(std::string_view host) = 0;
};

class MemoryTokenVault : public TokenVault {
public:
    std::optional<std::string> ownToken(std::string_view host) override;
    bool keep(std::string_view token, std::string_view host) override;
    void deleteOwnToken(std::string_view host) override;
    std::optional<std::string> borrowedToken(std::string_view host) override;

    // What the service's desktop app keeps for `host`; absent removes it.
    void setBorrowedToken(std::string_view host, std::optional<std::string> token);
    // A vault that refuses to keep tokens (a locked keychain) answers false from `keep`.
    void setRefusesToKeep(bool refuses);

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> own_;
    std::map<std::string, std::string, std::less<>> borrowed_;
    bool refusesToKeep_ = false;
};
