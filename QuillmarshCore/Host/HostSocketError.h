#pragma once
#include <cstring>
#include <stdexcept>
#include <string>

// The one error of the session host's system calls: a whole sentence for the person. Where a system
// call failed, the sentence ends with ": " and the C library's text for the error number.
struct HostSocketError : std::runtime_error {
    explicit HostSocketError(const std::string& message) : std::runtime_error(message) {}

    // `what` + ": " + strerror(error), for example "Couldn't bind /x/host.sock: Permission denied".
    static HostSocketError system(const std::string& what, int error) {
        return HostSocketError(what + ": " + std::strerror(error));
    }

    std::string message() const { return what(); }
    bool operator==(const HostSocketError& other) const { return message() == other.message(); }
};
