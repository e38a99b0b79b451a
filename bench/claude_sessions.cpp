// Listing past Claude Code sessions: 2,000 transcripts of 1 MiB each in 20 project folders, listed
// cold (every file read) and warm (the index says nothing changed, so no file is read). The files
// are sparse: their record lines sit at the end, where the last-128-KiB window finds them.
#include "QuillmarshCore/Agents/ClaudeSessions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
    return text;
}

void makeTranscript(const fs::path& path, const std::string& folder, int n) {
    // The line feed ends the zeros before it, which the tail window drops as a cut-off line.
    std::string tail = "\n{\"type\":\"ai-title\",\"aiTitle\":\"Session " + std::to_string(n) + "\"}\n" +
                       "{\"type\":\"user\",\"cwd\":\"" + folder +
                       "\",\"gitBranch\":\"main\",\"timestamp\":\"2025-01-0" + std::to_string(1 + n % 9) +
                       "T00:00:00Z\"}\n";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, (1 << 20) - static_cast<off_t>(tail.size())) != 0) std::abort();
    if (::pwrite(fd, tail.data(), tail.size(), (1 << 20) - static_cast<off_t>(tail.size())) !=
        static_cast<ssize_t>(tail.size()))
        std::abort();
    ::close(fd);
}

}

int main() {
    auto base = fs::temp_directory_path() / ("claude-sessions-bench-" + std::to_string(::getpid()));
    auto home = (base / "home").string();
    auto configuration = home + "/.claude";
    constexpr int files = 2000, projects = 20;
    for (int p = 0; p < projects; ++p) {
        auto folder = home + "/src/project" + std::to_string(p);
        auto projectFolder = fs::path(configuration) / "projects" / ClaudeSessions::folderName(folder);
        fs::create_directories(projectFolder);
        for (int i = p; i < files; i += projects) makeTranscript(projectFolder / (uuid(i) + ".jsonl"), folder, i);
    }
    ClaudeSessions::Scope scope({}, {home + "/src"});
    auto roots = ClaudeSessions::roots(std::nullopt, {}, home);
    int reads = 0;
    ClaudeSessions::Reader counting = [&](const std::string& file, const ClaudeSessions::Login& login,
                                          std::optional<Date> modified) {
        ++reads;
        return ClaudeSessions::read(file, login, modified);
    };
    ClaudeSessions::Index index;
    auto start = Clock::now();
    auto sessions = ClaudeSessions::list(scope, roots, index, counting);
    auto cold = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("first listing: %zu sessions, %d files read, %.1f ms\n", sessions.size(), reads, cold);
    for (int run = 0; run < 3; ++run) {
        reads = 0;
        start = Clock::now();
        sessions = ClaudeSessions::list(scope, roots, index, counting);
        auto warm = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("warm listing: %zu sessions, %d files read, %.1f ms\n", sessions.size(), reads, warm);
    }
    fs::remove_all(base);
    return reads == 0 && sessions.size() == files ? 0 : 1;
}
