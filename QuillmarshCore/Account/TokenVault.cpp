/*
 * Keeps tokens in two in-memory maps, both keyed by vault host: one for the account's own tokens
 * and one for borrowed ones. A single mutex guards both maps and the refusal flag. `keep` writes
 * own tokens unless refusal is on, and borrowed tokens change only through `setBorrowedToken`.
 */
#include "QuillmarshCore/Account/TokenVault.h"

namespace {

// The transparent `std::less<>` lets `find` take the string_view without building a string. The
// answer is a copy of the token, or none for an unknown host.
std::optional<std::string> lookUp(const std::map<std::string, std::string, std::less<>>& tokens,
                                  std::string_view host) {
    auto found = tokens.find(host);
    if (found == tokens.end()) return std::nullopt;
    return found->second;
}

}

std::optional<std::string> MemoryTokenVault::ownToken(std::string_view host) {
    std::lock_guard lock(mutex_);
    return lookUp(own_, host);
}

bool MemoryTokenVault::keep(std::string_view token, std::string_view host) {
    std::lock_guard lock(mutex_);
    // While refusing, nothing is written, and a token already kept for this host stays.
    if (refusesToKeep_) return false;
    own_.insert_or_assign(std::string(host), std::string(token));
    return true;
}

void MemoryTokenVault::deleteOwnToken(std::string_view host) {
    std::lock_guard lock(mutex_);
    if (auto found = own_.find(host); found != own_.end()) own_.erase(found);
}

std::optional<std::string> MemoryTokenVault::borrowedToken(std::string_view host) {
    std::lock_guard lock(mutex_);
    return lookUp(borrowed_, host);
}

void MemoryTokenVault::setBorrowedToken(std::string_view host, std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    if (token)
        borrowed_.insert_or_assign(std::string(host), std::move(*token));
    else if (auto found = borrowed_.find(host); found != borrowed_.end())
        borrowed_.erase(found);
}

void MemoryTokenVault::setRefusesToKeep(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesToKeep_ = refuses;
}
