#include "Platform/Decimal.h"

#include "Platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr std::int64_t largestExponent = 4000;
constexpr int quotientDigits = 38;

mpz_class powerOfTen(std::uint64_t n) {
    mpz_class out;
    mpz_ui_pow_ui(out.get_mpz_t(), 10, n);
    return out;
}

std::size_t digitCount(const mpz_class& value) {
    if (value == 0) return 1;
    return mpz_class(abs(value)).get_str().size();
}

// `magnitude` (not negative) with its last `dropped` digits rounded off, halves up.
mpz_class roundOff(const mpz_class& magnitude, std::uint64_t dropped) {
    if (dropped == 0) return magnitude;
    mpz_class unit = powerOfTen(dropped);
    mpz_class kept = magnitude / unit;
    mpz_class rest = magnitude % unit;
    if (rest * 2 >= unit) ++kept;
    return kept;
}

std::string refusal(std::string_view text) { return "Not a number: " + std::string(text); }

// An exponent as written after the "e": one optional sign, then digits, however many. Nothing for
// any other text, or for an exponent beyond the bound; its value is counted only up to just past
// the bound, so no run of digits can overflow it.
std::optional<std::int64_t> writtenExponent(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = std::min(magnitude * 10 + (c - '0'), largestExponent + 1);
    }
    if (magnitude > largestExponent) return std::nullopt;
    return negative ? -magnitude : magnitude;
}

}

Decimal::Decimal(std::int64_t whole) : coefficient_(static_cast<long>(whole)) { normalise(); }

Decimal::Decimal(mpz_class coefficient, std::int64_t exponent)
    : coefficient_(std::move(coefficient)), exponent_(exponent) {
    normalise();
}

void Decimal::normalise() {
    if (coefficient_ == 0) {
        exponent_ = 0;
        return;
    }
    while (mpz_divisible_ui_p(coefficient_.get_mpz_t(), 10)) {
        coefficient_ /= 10;
        ++exponent_;
    }
}

std::expected<Decimal, std::string> Decimal::parse(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string digits;
    std::int64_t exponent = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (point) --exponent;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::unexpected(refusal(text));
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        auto written = writtenExponent(text.substr(at + 1));
        if (!written) return std::unexpected(refusal(text));
        exponent += *written;
        at = text.size();
    }
    if (at != text.size()) return std::unexpected(refusal(text));
    // Zeros are dropped from the digit text, never divided off a built integer: a long run of them
    // would cost a division of the whole number each. What remains is the value's significant
    // digits, so the bounds are known before any integer is built.
    auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return Decimal();
    auto last = digits.find_last_not_of('0');
    exponent += std::int64_t(digits.size() - 1 - last);
    std::string_view significant = std::string_view(digits).substr(first, last - first + 1);
    // The written exponent is bounded, and the digits can't outnumber the text, so this sum can't
    // overflow.
    std::int64_t magnitude = exponent + std::int64_t(significant.size());
    if (magnitude > largestExponent || magnitude < -largestExponent) return std::unexpected(refusal(text));
    mpz_class coefficient(std::string(significant), 10);
    return Decimal(negative ? mpz_class(-coefficient) : coefficient, exponent);
}

Decimal Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) throw Refused("A number that isn't finite can't be an amount.");
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{}) throw Refused("A number couldn't be written out.");
    auto parsed = parse(std::string_view(buffer, end - buffer));
    if (!parsed) throw Refused(parsed.error());
    return *parsed;
}

std::string Decimal::text() const {
    std::string digits = mpz_class(abs(coefficient_)).get_str();
    std::string out = coefficient_ < 0 ? "-" : "";
    if (exponent_ >= 0) return out + digits + std::string(std::size_t(exponent_), '0');
    auto fraction = std::size_t(-exponent_);
    if (digits.size() <= fraction) return out + "0." + std::string(fraction - digits.size(), '0') + digits;
    return out + digits.substr(0, digits.size() - fraction) + "." + digits.substr(digits.size() - fraction);
}

std::string Decimal::fixed(int places) const {
    std::string out = rounded(places).text();
    if (places <= 0) return out;
    auto point = out.find('.');
    if (point == std::string::npos) {
        out += '.';
        point = out.size() - 1;
    }
    out.append(std::size_t(places) - (out.size() - point - 1), '0');
    return out;
}

double Decimal::toDouble() const {
    std::string written = mpz_class(abs(coefficient_)).get_str() + "e" + std::to_string(exponent_);
    double out = std::strtod(written.c_str(), nullptr);  // no decimal point, so no locale in it
    return coefficient_ < 0 ? -out : out;
}

Decimal Decimal::rounded(int places) const {
    if (exponent_ >= -std::int64_t(places)) return *this;
    auto dropped = std::uint64_t(-std::int64_t(places) - exponent_);
    mpz_class kept = roundOff(abs(coefficient_), dropped);
    return Decimal(coefficient_ < 0 ? mpz_class(-kept) : kept, -std::int64_t(places));
}

Decimal Decimal::dividedBy(const Decimal& divisor) const {
    if (divisor.isZero()) throw Refused("An amount can't be divided by zero.");
    if (isZero()) return {};
    mpz_class dividend = abs(coefficient_);
    mpz_class by = abs(divisor.coefficient_);
    // Enough digits in the quotient for 38 significant ones and one more to round by.
    std::int64_t shift = std::max<std::int64_t>(
        0, quotientDigits + 2 + std::int64_t(digitCount(by)) - std::int64_t(digitCount(dividend)));
    dividend *= powerOfTen(std::uint64_t(shift));
    mpz_class quotient = dividend / by;
    std::int64_t exponent = exponent_ - divisor.exponent_ - shift;
    auto length = digitCount(quotient);
    if (length > std::size_t(quotientDigits)) {
        auto dropped = std::uint64_t(length - quotientDigits);
        mpz_class unit = powerOfTen(dropped);
        mpz_class rest = quotient % unit;
        quotient /= unit;
        // The remainder already dropped lies below the last digit kept: a rest below half stays
        // below half with it, and a rest of exactly half goes up either way.
        if (rest * 2 >= unit) ++quotient;
        exponent += std::int64_t(dropped);
    }
    bool negative = (coefficient_ < 0) != (divisor.coefficient_ < 0);
    return Decimal(negative ? mpz_class(-quotient) : quotient, exponent);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    std::int64_t exponent = std::min(a.exponent_, b.exponent_);
    mpz_class sum = a.coefficient_ * powerOfTen(std::uint64_t(a.exponent_ - exponent)) +
                    b.coefficient_ * powerOfTen(std::uint64_t(b.exponent_ - exponent));
    return Decimal(sum, exponent);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

Decimal operator*(const Decimal& a, const Decimal& b) {
    return Decimal(a.coefficient_ * b.coefficient_, a.exponent_ + b.exponent_);
}

Decimal Decimal::operator-() const { return Decimal(-coefficient_, exponent_); }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    int c = sgn((a - b).coefficient_);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

namespace {

// A decimal read from JSON text, refused there when it lies beyond a double's range, which the
// writer refuses (JSON would carry it as null): what a reader keeps, its writer must write. The
// sentence is the one a JSON number beyond that range gets.
Decimal readWritable(std::string_view text) {
    auto parsed = Decimal::parse(text);
    if (!parsed) throw Json::DecodeError("", parsed.error(), Json::DecodeError::Opening::asWritten);
    if (!std::isfinite(parsed->toDouble()))
        throw Json::DecodeError("", "the number " + std::string(text) + " is beyond the range of a double");
    return *parsed;
}

}

Decimal Json::Codec<Decimal>::decode(const Json::Value& value) {
    if (auto text = exactNumberText(value)) return readWritable(*text);
    if (value.is_number_integer() && !value.is_number_unsigned()) return Decimal(value.get<std::int64_t>());
    if (value.is_number_unsigned()) return *Decimal::parse(std::to_string(value.get<std::uint64_t>()));
    if (!value.is_number()) typeMismatch(value, "a number");
    double number = value.get<double>();
    if (!std::isfinite(number)) throw DecodeError("", "the number isn't finite");
    return Decimal::fromDouble(number);
}

Json::Value Json::Codec<Decimal>::encode(const Decimal& value) {
    // Whole amounts stay integers; others go out as the double whose shortest text is theirs, and
    // those no double holds as their own text.
    std::string text = value.text();
    if (text.find('.') == std::string::npos) {
        std::int64_t whole = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
        if (error == std::errc{} && end == text.data() + text.size()) return whole;
    }
    // Beyond a double's range the number would be written as null and read back as missing.
    double number = value.toDouble();
    if (!std::isfinite(number)) throw Decimal::Refused("An amount is too large to write.");
    // The double goes out in JSON's own digits, which for a whole number past 2^53 may differ from
    // the value even where the double holds it exactly (2^64 is written 1.8446744073709552e+19):
    // it is written only when those digits read back as the value.
    Json::Value asDouble = number;
    if (Decimal::parse(asDouble.dump()) != value) return exactNumber(text);
    return asDouble;
}

std::optional<Decimal> Json::decimalIfPresent(const Value& object, std::string_view key) {
    const Value* found = member(object, key);
    if (!found || found->is_null()) return std::nullopt;
    try {
        if (found->is_number() || exactNumberText(*found)) return Codec<Decimal>::decode(*found);
        if (!found->is_string()) typeMismatch(*found, "a number or a numeric text");
        return readWritable(found->get_ref<const std::string&>());
    } catch (const DecodeError& e) { throw e.within(key); }
}
