#pragma once
// The runner's output as a capped list of clean lines: chunks joined into whole lines (CR LF and a
// lone CR end a line), an unfinished line kept aside (and cut once it passes 8192 bytes, a key the cut
// would split going whole to the next line), terminal sequences and control characters removed,
// runner keys masked, only the newest `limit` lines kept.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RunnerLog {
public:
    static constexpr std::size_t defaultLimit = 2000;
    static constexpr std::size_t partialBound = 8192;  // bytes of an unfinished line

    explicit RunnerLog(long limit = static_cast<long>(defaultLimit));

    // The complete lines this chunk finished, cleaned, in order.
    std::vector<std::string> append(std::string_view chunk);
    // The unfinished last line, cleaned, when there is one.
    std::vector<std::string> flush();
    // One line of the owner's own text, kept as given.
    void note(std::string text);

    // The newest line that is not blank, untrimmed.
    std::optional<std::string> last() const;

    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t dropped() const { return dropped_; }
    std::size_t limit() const { return limit_; }
    void setLimit(std::size_t limit) { limit_ = limit < 1 ? 1 : limit; }  // applies from the next line

    // One line of output as it is shown: sequences and controls out (tabs stay), keys masked.
    static std::string clean(std::string_view line);

    bool operator==(const RunnerLog&) const = default;

private:
    void add(std::vector<std::string> added);

    std::vector<std::string> lines_;
    std::size_t dropped_ = 0;
    std::string partial_;
    std::size_t limit_;
};
