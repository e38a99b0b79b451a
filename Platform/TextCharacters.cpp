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

// Splits at the byte offsets ICU reports. Should ICU fail (it only does when its data is
// missing), every byte becomes its own character rather than losing text.
template <class Visit> void walkCharacters(std::string_view text, Visit visit) {
    if (text.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
        U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr);
    if (U_SUCCESS(status)) ubrk_setUText(iterator.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        for (std::size_t i = 0; i < text.size(); ++i) visit(text.substr(i, 1));
        return;
    }
    int32_t start = ubrk_first(iterator.get());
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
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
    result.reserve(text.size());
    walkCharacters(text, [&](std::string_view character) { result.push_back(character); });
    result.shrink_to_fit();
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
    int64_t offset = 0;
    const auto length = static_cast<int64_t>(text.size());
    while (offset < length) {
        UChar32 scalar;
        U8_NEXT(text.data(), offset, length, scalar);
        if (scalar < 0) continue;
        if (scalar == 0x2028 || scalar == 0x2029 || u_charType(scalar) == U_CONTROL_CHAR) return true;
    }
    return false;
}

bool isValidUtf8(std::string_view bytes) {
    int64_t offset = 0;
    const auto length = static_cast<int64_t>(bytes.size());
    while (offset < length) {
        UChar32 scalar;
        U8_NEXT(bytes.data(), offset, length, scalar);
        if (scalar < 0) return false;
    }
    return true;
}

}
