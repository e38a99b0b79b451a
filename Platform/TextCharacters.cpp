#include "Platform/Text.h"

#include <unicode/ubrk.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace Text {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }
bool isAscii(std::string_view text) { return std::ranges::all_of(text, [](char c) { return isAscii(c); }); }

// A character break iterator per thread, opened once: opening one reads and builds ICU's rules,
// which costs far more than walking a short text with it. A walk that starts while another one on
// the same thread still holds it opens one of its own.
class HeldCharacterIterator {
public:
    HeldCharacterIterator() {
        thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> kept;
        thread_local bool busy = false;
        if (busy) {
            own_ = open();
            iterator_ = own_.get();
            return;
        }
        if (!kept) kept = open();
        iterator_ = kept.get();
        busy_ = &busy;
        busy = true;
    }
    ~HeldCharacterIterator() {
        if (busy_) *busy_ = false;
    }
    HeldCharacterIterator(const HeldCharacterIterator&) = delete;
    HeldCharacterIterator& operator=(const HeldCharacterIterator&) = delete;
    UBreakIterator* get() const { return iterator_; }  // none when ICU could not open one

private:
    static std::unique_ptr<UBreakIterator, BreakIteratorCloser> open() {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UBreakIterator, BreakIteratorCloser> opened(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        if (U_FAILURE(status)) opened.reset();
        return opened;
    }
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> own_;
    UBreakIterator* iterator_ = nullptr;
    bool* busy_ = nullptr;
};

// Visits the grapheme clusters of `text` in order. Two ASCII characters next to each other are
// always separate clusters, except CR before LF, so ICU only has to look where text is not plain
// ASCII; a text of plain ASCII never takes a break iterator at all. Should ICU fail (it only does
// when its data is missing), every byte becomes its own character rather than losing text.
template <class Visit>
void walkCharacters(std::string_view text, Visit visit) {
    std::optional<HeldCharacterIterator> held;
    UText utext = UTEXT_INITIALIZER;
    struct Closer {
        UText* text;
        ~Closer() { utext_close(text); }
    } closer{&utext};
    UBreakIterator* iterator = nullptr;
    bool broken = false;
    bool iteratorAtStart = false;  // the iterator's current boundary is `start`
    auto nextBoundary = [&](std::size_t start) -> std::size_t {
        if (!iterator && !broken) {
            UErrorCode status = U_ZERO_ERROR;
            utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
            if (U_SUCCESS(status)) {
                held.emplace();
                iterator = held->get();
                if (iterator) ubrk_setUText(iterator, &utext, &status);
            }
            broken = !iterator || U_FAILURE(status);
        }
        if (broken) return start + 1;
        int32_t end = iteratorAtStart ? ubrk_next(iterator) : ubrk_following(iterator, static_cast<int32_t>(start));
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

std::string_view lastCharacter(std::string_view text) {
    if (text.empty()) return text;
    // A cluster starts at every ASCII character but a line feed (which may follow a CR), unless
    // prepended marks (U+0600 and its kind) stand before it: those join whatever follows them. So
    // only the tail from the last such character, with the marks before it, needs the break iterator.
    std::size_t from = text.size() - 1;
    while (from > 0 && !(isAscii(text[from]) && text[from] != '\n')) --from;
    while (from > 0) {
        // A scalar is at most four bytes long: the four before `from` settle the one that ends there.
        const std::size_t window = std::min<std::size_t>(from, 4);
        int32_t start = static_cast<int32_t>(window);
        UChar32 scalar;
        U8_PREV(text.data() + from - window, 0, start, scalar);
        if (scalar < 0 || u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_PREPEND) break;
        from -= window - static_cast<std::size_t>(start);
    }
    std::string_view last;
    walkCharacters(text.substr(from), [&](std::string_view character) { last = character; });
    return last;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0, taken = 0;
    walkCharacters(text, [&](std::string_view character) {
        if (taken++ < count) end = static_cast<std::size_t>(character.data() + character.size() - text.data());
    });
    return std::string(text.substr(0, end));
}

std::string firstCharactersWithin(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    std::size_t end = 0;
    walkCharacters(text, [&](std::string_view character) {
        auto characterEnd = static_cast<std::size_t>(character.data() + character.size() - text.data());
        if (characterEnd <= bytes) end = characterEnd;
    });
    return std::string(text.substr(0, end));
}

std::size_t characterCount(std::string_view text) {
    // In ASCII only CR LF joins two bytes into one character; anything else is a byte a character.
    if (isAscii(text) && text.find("\r\n") == std::string_view::npos) return text.size();
    std::size_t count = 0;
    walkCharacters(text, [&](std::string_view) { ++count; });
    return count;
}

std::size_t harnessChars(std::string_view text) {
    std::size_t units = 0;
    forEachScalar(text, [&](std::size_t, std::size_t, int32_t scalar) {
        units += scalar > 0xFFFF ? 2 : 1;
        return true;
    });
    return units;
}

bool isWhiteSpace(std::string_view character) {
    UChar32 scalar = firstScalar(character);
    return scalar >= 0 && u_isUWhiteSpace(scalar);
}

bool isLetter(std::string_view character) {
    UChar32 scalar = firstScalar(character);
    return scalar >= 0 && (U_GET_GC_MASK(scalar) & U_GC_L_MASK) != 0;
}

bool isNumber(std::string_view character) {
    UChar32 scalar = firstScalar(character);
    return scalar >= 0 && (U_GET_GC_MASK(scalar) & U_GC_N_MASK) != 0;
}

bool isBlank(std::string_view character) {
    UChar32 scalar = firstScalar(character);
    return scalar == '\t' || (scalar >= 0 && u_charType(scalar) == U_SPACE_SEPARATOR);
}

std::string capitalized(std::string_view text) {
    // A run of ASCII letters is one word: its first letter upper case and the rest lower.
    if (!text.empty() && std::ranges::all_of(text, isAsciiLetter)) {
        std::string out(text);
        for (char& c : out) c = asciiLower(c);
        out[0] = asciiUpper(out[0]);
        return out;
    }
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The word iterator that toTitle would open for the root locale, opened once per thread:
    // building it costs many times the casing of a short text.
    thread_local std::unique_ptr<icu::BreakIterator> words = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    unicode.toTitle(words.get(), icu::Locale::getRoot());  // none: ICU opens its own
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string withFirstUpper(std::string_view text) {
    // An ASCII byte that an ASCII byte follows (CR LF aside) is a whole character, cased as ASCII.
    bool asciiFirst = isAscii(text.substr(0, 2)) && !text.starts_with("\r\n");
    if (asciiFirst && !text.empty()) {
        std::string out(text);
        out[0] = asciiUpper(out[0]);
        return out;
    }
    auto all = characters(text);
    if (all.empty()) return {};
    return uppercased(all.front()) + std::string(text.substr(all.front().size()));
}

bool containsCanonically(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    const auto whole = composed(text);
    const auto wanted = composed(part);
    if (whole.find(wanted) == std::string::npos) return false;
    // A match must start and end between characters: "e" is not in "é" even where no composed form exists.
    std::vector<bool> boundary(whole.size() + 1, false);
    std::size_t at = 0;
    walkCharacters(whole, [&](std::string_view character) {
        boundary[at] = true;
        at += character.size();
    });
    boundary[whole.size()] = true;
    for (auto found = whole.find(wanted); found != std::string::npos; found = whole.find(wanted, found + 1))
        if (boundary[found] && boundary[found + wanted.size()]) return true;
    return false;
}

bool hasControlCharacters(std::string_view text) {
    return anyScalar(text, [](UChar32 scalar) {
        return scalar == 0x2028 || scalar == 0x2029 || (scalar >= 0 && u_charType(scalar) == U_CONTROL_CHAR);
    });
}

bool hasControlOrFormatCharacters(std::string_view text) {
    return anyScalar(text, [](UChar32 scalar) {
        return scalar >= 0 && (u_charType(scalar) == U_CONTROL_CHAR || u_charType(scalar) == U_FORMAT_CHAR);
    });
}

bool isValidUtf8(std::string_view bytes) {
    return !anyScalar(bytes, [](UChar32 scalar) { return scalar < 0; });
}

}
