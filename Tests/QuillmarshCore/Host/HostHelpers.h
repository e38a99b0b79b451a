#pragma once
// Helpers the host's tests share: a script made executable in one line, and a patient wait.
#include "Support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace HostHelpers {

inline void writeExecutable(const std::filesystem::path& path, const std::string& script,
                            std::filesystem::perms perms = std::filesystem::perms::owner_all) {
    TestSupport::writeFile(path, script);
    std::filesystem::permissions(path, perms);
}

// Polls `condition` every 10 ms for up to `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}
