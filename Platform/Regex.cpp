/*
 * Compiles and runs ICU regular expressions over UTF-8 text. A `Pattern` holds one compiled ICU
 * pattern behind a shared pointer to const, and every query builds its own `RegexMatcher` from it,
 * so copies of a pattern can be used at once without sharing matcher state. Most queries convert
 * the text to a UTF-16 `UnicodeString` and hand back group texts; `matches` instead reads the
 * UTF-8 bytes in place so that its spans are byte offsets.
 */
#include "Platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace Regex {

struct Pattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Walks groups 0 through `groupCount()` inclusive, so the vector always has one more entry than
// the pattern has groups; a group whose text cannot be read still takes its place as an empty
// string.
std::vector<std::string> groupsOf(icu::RegexMatcher& matcher) {
    std::vector<std::string> groups;
    for (int32_t group = 0; group <= matcher.groupCount(); ++group) {
        UErrorCode status = U_ZERO_ERROR;
        auto text = matcher.group(group, status);
        std::string utf8;
        if (U_SUCCESS(status)) text.toUTF8String(utf8);
        groups.push_back(std::move(utf8));
    }
    return groups;
}

}

std::optional<Pattern> Pattern::compile(std::string_view source, Options options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    uint32_t flags = options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(fromUtf8(source), flags, where, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    Pattern pattern;
    pattern.compiled_ = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
    return pattern;
}

// `status` is passed along from `setTimeLimit` to `find`; ICU calls return at once when given a
// failed status, so a failure anywhere makes the answer false.
bool Pattern::findsMatch(std::string_view text, std::optional<TimeLimit> limit) const {
    auto subject = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status)) return false;
    if (limit) matcher->setTimeLimit(*limit, status);
    bool found = matcher->find(0, status);
    return U_SUCCESS(status) && found;  // U_REGEX_TIME_OUT counts as no match
}

std::optional<std::vector<std::string>> Pattern::wholeMatch(std::string_view text) const {
    auto subject = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status)) return std::nullopt;
    // `matches` must consume the whole subject, unlike `find`, so a pattern "a+" answers nothing
    // for "aab".
    if (!matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
    return groupsOf(*matcher);
}

std::vector<std::vector<std::string>> Pattern::allMatches(std::string_view text) const {
    std::vector<std::vector<std::string>> matches;
    auto subject = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    // Each `find` resumes where the previous match ended; a failure status ends the loop and keeps
    // the matches already collected.
    if (U_FAILURE(status)) return matches;
    while (matcher->find(status) && U_SUCCESS(status)) matches.push_back(groupsOf(*matcher));
    return matches;
}

std::vector<Pattern::Match> Pattern::matches(std::string_view text) const {
    std::vector<Match> found;
    // Over UTF-8 text ICU's native indices are byte offsets, so spans need no conversion.
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // Declared before `matcher`, so the matcher, which reads this UText, is destroyed first and
    // `utext_close` runs only afterwards.
    std::unique_ptr<UText, UText* (*)(UText*)> subject(utext, utext_close);
    if (U_FAILURE(status)) return found;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    if (U_FAILURE(status)) return found;
    matcher->reset(subject.get());
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
            int64_t start = matcher->start64(group, status);
            int64_t end = matcher->end64(group, status);
            // A group that took no part in the match reports a negative start; `status` is reset
            // so that one failed group does not poison later groups or the next `find`. For
            // "(a)|(b)" over "b" the groups are {0,1}, absent, {0,1}.
            if (U_FAILURE(status) || start < 0) {
                status = U_ZERO_ERROR;
                match.groups.push_back(std::nullopt);
                continue;
            }
            match.groups.push_back(Span{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
        }
        found.push_back(std::move(match));
    }
    return found;
}

// When ICU reports any failure, such as a malformed replacement, the text comes back unchanged
// rather than partly replaced.
std::string Pattern::replacingAll(std::string_view text, std::string_view replacement) const {
    auto subject = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status)) return std::string(text);
    auto replaced = matcher->replaceAll(fromUtf8(replacement), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

}
