/*
 * Search matching for list filters: matches folds the text and each whitespace-separated piece of
 * the query the same way, then requires every piece to appear somewhere in the text. noMatch
 * builds the message shown when nothing matches.
 */
#include "QuillmarshCore/GroupedList.h"

#include "Platform/Text.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace GroupedList {

namespace {

// Decomposed, without combining marks, case-folded: "Émile" and "emile" read alike.
std::string folded(std::string_view text) {
    // Building the transform is slow and one instance must not serve two threads at once.
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        // A transform that ICU cannot build stays null; text is then still case-folded but keeps
        // its accents.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (transform) transform->transliterate(unicode);
    unicode.foldCase();
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}

bool matches(std::string_view text, std::string_view query) {
    const std::string haystack = folded(text);
    // all_of holds for no pieces, so a query with no pieces matches every text.
    return std::ranges::all_of(Text::whiteSpaceSeparated(query), [&](const std::string& piece) {
        // Pieces may match anywhere and in any order: "Émile Zola" matches "zola emi".
        return haystack.find(folded(piece)) != std::string::npos;
    });
}

std::string noMatch(std::string_view noun, std::string_view query) {
    // The query is trimmed and wrapped in curly quotes: noun "logs" and query " x " give: No logs
    // match “x”.
    return "No " + std::string(noun) + " match \u201C" + Text::trimmedSpaces(query) + "\u201D";
}

}
