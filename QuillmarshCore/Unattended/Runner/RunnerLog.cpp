/*
 * Accumulates runner output as capped, cleaned lines. append normalises line ends, splits off
 * whole lines and keeps the rest in partial_; flush emits that rest, and note adds text unchanged.
 * All three pass through add, which erases the oldest lines past the limit and counts them in
 * dropped_.
 */
#include "QuillmarshCore/Unattended/Runner/RunnerLog.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "PennoakCore/Client/ServiceKey.h"

// A limit below 1, such as 0 or -5, becomes 1.
RunnerLog::RunnerLog(long limit) : limit_(limit < 1 ? 1 : static_cast<std::size_t>(limit)) {}

std::vector<std::string> RunnerLog::append(std::string_view chunk) {
    std::string text;
    text.reserve(chunk.size());
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        // CR LF counts as one line end, so "a\r\nb\rc" becomes "a\nb\nc".
        if (chunk[i] == '\r') {
            text += '\n';
            if (i + 1 < chunk.size() && chunk[i + 1] == '\n') ++i;
        } else {
            text += chunk[i];
        }
    }
    partial_ += text;
    std::vector<std::string> complete;
    std::size_t start = 0;
    for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', start)) {
        complete.push_back(clean(std::string_view(partial_).substr(start, end - start)));
        start = end + 1;
    }
    partial_.erase(0, start);
    // For example, 9000 unterminated bytes with a key starting at byte 8990: the first 8990 bytes
    // go out as one line and the key stays back. A key at byte 0 sends out everything.
    if (partial_.size() > partialBound) {
        // A key the cut would split stays back whole for the next line, unless the line is nothing but it.
        auto keep = Pennoak::unfinishedKeyStart(partial_).value_or(partial_.size());
        if (keep == 0) keep = partial_.size();
        complete.push_back(clean(std::string_view(partial_).substr(0, keep)));
        partial_.erase(0, keep);
    }
    add(complete);
    return complete;
}

std::vector<std::string> RunnerLog::flush() {
    if (partial_.empty()) return {};
    std::vector<std::string> line{clean(partial_)};
    partial_.clear();
    add(line);
    return line;
}

void RunnerLog::note(std::string text) { add({std::move(text)}); }

std::optional<std::string> RunnerLog::last() const {
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
        bool blank = true;
        for (auto character : Text::characters(*line))
            if (!Text::isBlank(character)) {
                blank = false;
                break;
            }
        if (!blank) return *line;
    }
    return std::nullopt;
}

std::string RunnerLog::clean(std::string_view line) {
    std::string text(line);
    if (text.find('\x1b') != std::string::npos) {
        // Compiled once, and used only when an ESC byte is present; it removes CSI-style escape
        // sequences.
        static const auto sequence = *Regex::Pattern::compile("\\x{1B}\\[[0-9;?]*[ -/]*[@-~]");
        text = sequence.replacingAll(text, "");
    }
    std::string kept;
    kept.reserve(text.size());
    // Any remaining byte below space except tab is dropped; bytes from 0x80 up stay, so UTF-8 text
    // is kept.
    for (unsigned char c : text)
        if (c >= 0x20 || c == '\t') kept += static_cast<char>(c);
    return Pennoak::maskedKeys(kept);
}

void RunnerLog::add(std::vector<std::string> added) {
    for (auto& line : added) lines_.push_back(std::move(line));
    // With limit 3 and 5 lines, the oldest 2 are erased and dropped_ grows by 2.
    if (lines_.size() > limit_) {
        auto excess = lines_.size() - limit_;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(excess));
        dropped_ += excess;
    }
}
