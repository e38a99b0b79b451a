/*
 * Shell-quotes words for a POSIX shell. A word made only of letters, marks, numbers and a few
 * punctuation bytes is typed bare, and anything else goes in single quotes. `assignment` builds a
 * NAME=value word using the same rule.
 */
#include "QuillmarshCore/Agents/TerminalCommand.h"

#include "Platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

// None of these bytes is special inside a shell word; "=" is refused only at a word's start, by
// `staysBare`.
constexpr std::string_view safePunctuation = "/._-+=:@%,";

bool isSafeScalar(UChar32 scalar) {
    if (scalar < 0) return false;  // an ill-formed byte: only quotes keep it as it is
    if (scalar < 0x80 && safePunctuation.find(static_cast<char>(scalar)) != std::string_view::npos) return true;
    // Letters, marks and numbers of any script stay bare; spaces, symbols, punctuation outside the
    // list and controls force quoting.
    return (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool staysBare(std::string_view word) {
    if (word.empty() || word.front() == '=') return false;
    bool safe = true;
    // `safe` holds the verdict of the last scalar checked, and the lambda hands that verdict back
    // to `forEachScalar`.
    Text::forEachScalar(word, [&](size_t, size_t, UChar32 scalar) { return safe = isSafeScalar(scalar); });
    return safe;
}

}

std::string TerminalCommand::quote(std::string_view word) {
    if (staysBare(word)) return std::string(word);
    return singleQuoted(word);
}

std::string TerminalCommand::singleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing escapes inside single quotes, so a quote closes the string, adds an escaped
        // quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string TerminalCommand::assignment(std::string_view name, std::string_view value) {
    return std::string(name) + "=" + quote(value);
}
