#pragma once
// The one owner of a descriptor: closes it when it goes, moves but never copies.
#include <unistd.h>

#include <utility>

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Hands the descriptor over to the caller, who closes it from now on.
    int release() { return std::exchange(fd_, -1); }

    // Closes the descriptor held (if any) and holds `fd` instead. close() is never retried on
    // EINTR: on Linux the descriptor is gone either way, and a retry could close a stranger's.
    void reset(int fd = -1) {
        int old = std::exchange(fd_, fd);
        if (old >= 0) ::close(old);
    }

    // Closes the descriptor now; false (errno set) when close reports a failure, such as a write
    // the file system could not complete. Never retried, as in `reset`.
    bool close() {
        int old = std::exchange(fd_, -1);
        return old < 0 || ::close(old) == 0;
    }

private:
    int fd_ = -1;
};
