#include "Platform/Text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace Text {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Visits the grapheme clusters of `text` in order. Two ASCII characters next to each other are
// always separate clusters, except CR before LF, so ICU only has to look where text is not plain
// ASCII; a text of plain ASCII never opens a break iterator at all. Should ICU fail (it only does
// when its data is missing), every byte becomes its own character rather than losing text.
template <class Visit>
void walkCharacters(std::string_view text, Visit visit) {
    std::unique_ptr<UText, UTextCloser> utext;
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    bool broken = false;
    bool iteratorAtStart = false;  // the iterator's current boundary is `start`
    auto nextBoundary = [&](std::size_t start) -> std::size_t {
        if (!iterator && !broken) {
            UErrorCode status = U_ZERO_ERROR;
            utext.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
            iterator.reset(U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr);
            if (U_SUCCESS(status)) ubrk_setUText(iterator.get(), utext.get(), &status);
            broken = U_FAILURE(status);
        }
        if (broken) return start + 1;
        int32_t end =
            iteratorAtStart ? ubrk_next(iterator.get()) : ubrk_following(iterator.get(), static_cast<int32_t>(start));
        return end == UBRK_DONE ? text.size() : static_cast<std::size_t>(end);
    };
    std::size_t start = 0;
    while (start < text.size()) {
        bool plain =
            isAscii(text[start]) && text[start] != '\r' && (start + 1 == text.size() || isAscii(text[start + 1]));
        std::size_t end = plain ? start + 1 : nextBoundary(start);
        iteratorAtStart = !plain && !broken;
        visit(text.substr(start, end - start));
        start = end;
    }
}

// Whether `test` holds for a scalar of `text`; an ill-formed sequence is passed as a negative value.
template <class Test>
bool anyScalar(std::string_view text, Test test) {
    bool found = false;
    forEachScalar(text, [&](size_t, size_t, UChar32 scalar) { return !(found = test(scalar)); });
    return found;
}

UChar32 firstScalar(std::string_view character) {
    if (character.empty()) return U_SENTINEL;
    int32_t offset = 0;
    UChar32 scalar;
    U8_NEXT(character.data(), offset, static_cast<int32_t>(character.size()), scalar);
    return scalar;
}

}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    walkCharacters(text, [&](std::string_view character) { result.push_back(character); });
    return result;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    walkCharacters(text, [&](std::string_view) { ++count; });
    return count;
}

bool isWhiteSpace(std::string_view character) {
    UChar32 scalar = firstScalar(character);
    return scalar >= 0 && u_isUWhiteSpace(scalar);
}

bool hasControlCharacters(std::string_view text) {
    return anyScalar(text, [](UChar32 scalar) {
        return scalar == 0x2028 || scalar == 0x2029 || (scalar >= 0 && u_charType(scalar) == U_CONTROL_CHAR);
    });
}

bool isValidUtf8(std::string_view bytes) {
    return !anyScalar(bytes, [](UChar32 scalar) { return scalar < 0; });
}

}
