#include "QuillmarshCore/RunWatch/RunWatchTool.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace RunWatchTool {

namespace {

void writeError(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(size_t(written));
    }
}

}

void main(const std::map<std::string, std::string>& environment) {
    auto folder = environment.find("QUILLMARSH_WATCH_RUN");
    if (folder == environment.end() || folder->second.empty()) {
        writeError("QUILLMARSH_WATCH_RUN names no run folder.\n");
        std::exit(2);
    }
    // The viewer that follows a run folder on the terminal does not exist yet; say so rather than
    // pretend to watch.
    writeError("Following a run folder is not built yet.\n");
    std::exit(1);
}

}
