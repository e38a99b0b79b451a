#include "QuillmarshCore/Git/GitHubCLI.h"

#include "Platform/Text.h"

#include <algorithm>

PullRequest::CI PullRequest::ci() const {
    using Result = Check::Result;
    std::vector<Check> counted;
    std::copy_if(checks.begin(), checks.end(), std::back_inserter(counted),
                 [](const Check& check) { return check.result != Result::skipped; });
    // All skipped, or no checks at all, gives None rather than Passing with a count of 0.
    if (counted.empty()) return CI{CI::None{}};
    auto of = static_cast<std::int64_t>(counted.size());

    CI::Failing failing{.checks = {}, .of = of};
    std::copy_if(counted.begin(), counted.end(), std::back_inserter(failing.checks),
                 [](const Check& check) { return check.result == Result::fail || check.result == Result::cancelled; });
    if (!failing.checks.empty()) return CI{failing};

    auto pending = std::count_if(counted.begin(), counted.end(),
                                 [](const Check& check) { return check.result == Result::pending; });
    // Example: pass, skipped and pending give 2 counted checks, none failed and one pending, so
    // Pending{done 1, of 2}.
    if (pending > 0) return CI{CI::Pending{.done = of - pending, .of = of}};
    return CI{CI::Passing{.count = of}};
}

namespace PullRequestLink {

namespace {

// With anyCase only the text's head is lowercased, so the prefix must be written in lower case to
// match.
std::string_view withoutPrefix(std::string_view text, std::string_view prefix, bool anyCase) {
    if (text.size() < prefix.size()) return text;
    auto head = text.substr(0, prefix.size());
    bool same = anyCase ? Text::lowercased(head) == prefix : head == prefix;
    return same ? text.substr(prefix.size()) : text;
}

}

std::optional<Url> url(std::string_view text) {
    std::string trimmed = Text::trimmed(text);
    std::string_view rest = trimmed;
    // Schemes are case-insensitive; "https://" is tried first so that "http" does not eat its start.
    auto afterScheme = withoutPrefix(rest, "https://", true);
    rest = afterScheme.size() != rest.size() ? afterScheme : withoutPrefix(rest, "http://", true);
    rest = withoutPrefix(rest, "www.", false);

    auto parts = Text::allPieces(rest, '/');
    if (parts.size() != 5 || parts[0] != "github.com" || parts[1].empty() || parts[2].empty() || parts[3] != "pull")
        return std::nullopt;
    const auto& digits = parts[4];
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto number = Text::wholeNumber(digits);
    // Zero passes the digit test, so "pull/0" or "pull/000" is refused here.
    if (!number || *number < 1) return std::nullopt;
    return Url::parse("https://github.com/" + std::string(parts[1]) + "/" + std::string(parts[2]) + "/pull/" +
                      std::to_string(*number));
}

}
