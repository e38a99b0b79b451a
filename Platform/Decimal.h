#pragma once
// Exact base-10 numbers for money and rates: an integer coefficient times a power of ten.
//
// Sums, differences and products are exact; a quotient keeps 38 significant digits, the last one
// rounded with halves going up (away from zero). Values compare by what they are worth, so 1.50
// equals 1.5, and the text form never carries trailing zeros or an exponent. Texts are read in
// one fixed form whatever the process locale says: an optional sign, digits with an optional "."
// and an optional exponent ("e" or "E"). A double becomes a decimal through its shortest text, so
// 0.1 is 0.1; NaN and the infinities are refused, never stored.
#include "Platform/JsonFwd.h"

#include <gmpxx.h>

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class Decimal {
public:
    // Thrown for a value no decimal holds (a double that is not finite, a division by zero) and for
    // one too large to write as a JSON number.
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    Decimal() = default;
    Decimal(std::int64_t whole);  // NOLINT: a whole number is a decimal as it stands

    // "Not a number: <text>" for anything but the fixed form. An exponent is one optional sign and
    // digits; it and the value's own magnitude are held to ±4,000, so a text cannot ask for a
    // number longer than it is worth writing.
    static std::expected<Decimal, std::string> parse(std::string_view text);
    static Decimal fromDouble(double value);  // throws Refused for NaN and the infinities

    // "-12.5", "675", "0.001": plain digits, no trailing zeros.
    std::string text() const;
    // Exactly `places` digits after the point, rounded halves away from zero ("675.00").
    std::string fixed(int places) const;
    double toDouble() const;  // the nearest double

    // Rounded to `places` digits after the point, halves away from zero.
    Decimal rounded(int places) const;
    Decimal dividedBy(const Decimal& divisor) const;  // 38 significant digits; throws Refused for 0

    bool isZero() const { return coefficient_ == 0; }
    int sign() const { return sgn(coefficient_); }

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b) { return a.dividedBy(b); }
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }

    friend bool operator==(const Decimal& a, const Decimal& b) {
        return a.exponent_ == b.exponent_ && a.coefficient_ == b.coefficient_;  // both normalised
    }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    Decimal(mpz_class coefficient, std::int64_t exponent);
    void normalise();  // no trailing zeros in the coefficient; zero has exponent 0

    mpz_class coefficient_ = 0;
    std::int64_t exponent_ = 0;
};

// A decimal is written as a JSON number and read from one; a JSON text holding a number is not
// read here (see `Json::decimalIfPresent`). A decimal no double holds is written as an exact number
// (`Json::exactNumber`), and one read by `Json::parse` with exact numbers keeps every digit.
// Writing throws `Decimal::Refused` for a decimal beyond a double's range, which JSON would
// otherwise carry as null; reading refuses one, whether it came as an exact number or as a text,
// so that nothing read fails to be written again.
template <>
struct Json::Codec<Decimal> {
    static Decimal decode(const Json::Value& value);
    static Json::Value encode(const Decimal& value);
};

namespace Json {
// The lenient member reading of amounts and rates: absent or null gives nothing, a JSON number is
// taken as it is, a string is parsed in the fixed form and fails with "Not a number: <text>", any
// other value fails the read. A value beyond a double's range fails as it does in a JSON number.
std::optional<Decimal> decimalIfPresent(const Value& object, std::string_view key);
}
