/*
 * Tests Decimal's parsing, text form, arithmetic, rounding and its passage through Json. Parsing
 * accepts only a fixed form of sign, digits, point and exponent, refuses everything else with "Not
 * a number: " and the text, and holds both the written exponent and the value's magnitude to
 * 4,000, however many digits the text has. Arithmetic is checked against literal results and
 * against Python's decimal module at 38 digits with halves rounded up, run as a child process. The
 * Json tests check that values go out as numbers with their own digits and that anything beyond a
 * double's range is refused both ways.
 */
#include "Platform/Decimal.h"

#include "Platform/Json.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>
#include <optional>
#include <random>
#include <sstream>

namespace {

// Throws with the parse error, so a bad literal fails the test with its sentence instead of
// dereferencing an empty result.
Decimal d(std::string_view text) {
    auto parsed = Decimal::parse(text);
    if (!parsed) throw std::runtime_error(parsed.error());
    return *parsed;
}

// A text and what it reads as, written out again; none where it is refused.
struct Reading {
    const char* name;
    std::string text;
    // Holds the expected text() when parsing must succeed; nullopt when parsing must refuse.
    std::optional<std::string> written;
};

// Each reading as its case says; what reads, reads back from its own text and takes part in sums.
void expectReadings(std::initializer_list<Reading> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = Decimal::parse(c.text);
        // An ASSERT in a void helper returns from it, so a mismatch here ends the remaining cases
        // too.
        ASSERT_EQ(parsed.has_value(), c.written.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->text(), *c.written);
            // Re-parsing the written text must give an equal value, and adding then subtracting
            // one must give it back, even for values thousands of digits long.
            EXPECT_EQ(Decimal::parse(parsed->text()), parsed);
            EXPECT_EQ(*parsed + Decimal(1) - Decimal(1), *parsed);
        }
    }
}

}

TEST(Decimal, ReadsTheFixedFormAndWritesPlainDigits) {
    struct Case {
        std::string_view text, written;
    } cases[] = {
        {"450.50", "450.5"}, {"-0.125", "-0.125"}, {"+7", "7"},     {"0.000", "0"},     {"-0", "0"},
        {"1e3", "1000"},     {"1.5E-2", "0.015"},  {".5", "0.5"},   {"5.", "5"},        {"007.10", "7.1"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
    };
    for (const auto& c : cases) EXPECT_EQ(d(c.text).text(), c.written) << c.text;
}

TEST(Decimal, RefusesAnythingButTheFixedFormWithASentence) {
    // Each refusal, including an exponent too large (1e99999) and doubled signs in the exponent,
    // reports the same sentence with the text as given.
    for (std::string_view text : {"", "-", "+", ".", "1.2.3", "abc", "19,5", " 1", "1 ", "1e", "1e+", "0x10", "nan",
                                  "inf", "-Infinity", "1e99999", "1_000", "1e+-5", "1e-+5", "1e--5", "1e++5", "1e5e5",
                                  "1e 5", "1e5."}) {
        auto parsed = Decimal::parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), "Not a number: " + std::string(text));
    }
}

TEST(Decimal, ReadsLongRunsOfZerosForWhatTheyAreWorth) {
    // Zeros lead, trail or pad a number to any length; what it is worth, or its refusal, stays.
    const std::string zeros(320'000, '0');
    // The bound falls on magnitude, not length: a one and 3,999 zeros reads and a one and 4,000
    // zeros is refused, while 320,000 zeros that change nothing read fine, and 25 then 3,000 zeros
    // with e-3000 reads as 25.
    expectReadings({
        {"a one and 320,000 zeros", "1" + zeros, std::nullopt},
        {"a one and 3,999 zeros", "1" + zeros.substr(0, 3'999), "1" + zeros.substr(0, 3'999)},
        {"a one and 4,000 zeros", "1" + zeros.substr(0, 4'000), std::nullopt},
        {"a fraction of 320,000 zeros", "450." + zeros, "450"},
        {"320,000 zeros before the point", "-" + zeros + "7.25", "-7.25"},
        {"a digit after 320,000 zeros of fraction", "0." + zeros + "1", std::nullopt},
        {"zeros alone", zeros + "." + zeros, "0"},
        {"zeros before an exponent", "25" + zeros.substr(0, 3'000) + "e-3000", "25"},
    });
}

TEST(Decimal, HoldsTheExponentToItsBoundWhateverItsDigits) {
    // The written exponent and the value's own magnitude are both held to 4,000, and no exponent,
    // however many digits it has, can wrap around into the bound.
    const std::string zeros(10'000, '0');
    // 1e3999 has 4,000 digits and reads, while 1e4000 is refused. 0.1e-4000 puts its digit 4,001
    // places after the point and reads, while 0.01e-4000 does not. An exponent of ten thousand
    // zero digits is zero and one ending in 7 is 7, so long exponents are read by value without
    // wrapping.
    expectReadings({
        {"the largest exponent a one takes", "1e3999", "1" + zeros.substr(0, 3'999)},
        {"one past it", "1e4000", std::nullopt},
        {"the smallest written exponent", "1e-4000", "0." + zeros.substr(0, 3'999) + "1"},
        {"one past it", "1e-4001", std::nullopt},
        {"the smallest value, a point ahead", "0.1e-4000", "0." + zeros.substr(0, 4'000) + "1"},
        {"below it", "0.01e-4000", std::nullopt},
        {"the smallest 64-bit exponent", "0.1e-9223372036854775808", std::nullopt},
        {"the smallest 64-bit exponent, plainly", "1e-9223372036854775808", std::nullopt},
        {"the largest 64-bit exponent", "1e9223372036854775807", std::nullopt},
        {"past the 64-bit exponents", "1e-99999999999999999999999", std::nullopt},
        {"an exponent of ten thousand digits", "1e" + zeros, "1"},
        {"ten thousand digits ending in a seven", "-1e+" + zeros + "7", "-10000000"},
        {"ten thousand nines", "1e-" + std::string(10'000, '9'), std::nullopt},
    });
}

TEST(Decimal, ReadsThePointWhateverTheProcessLocaleSays) {
    // A locale with a decimal comma must change nothing: the form is fixed.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(d("19.5").text(), "19.5");
    EXPECT_FALSE(Decimal::parse("19,5"));
    // fromDouble must also write a point under a locale with a decimal comma.
    EXPECT_EQ(Decimal::fromDouble(19.5).text(), "19.5");
    if (set) std::setlocale(LC_NUMERIC, "C");
}

TEST(Decimal, RefusesNonFiniteDoublesWithAnError) {
    for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_THROW(Decimal::fromDouble(value), Decimal::Refused);
    // Dividing by a default-constructed Decimal throws Refused, as a non-finite double does.
    EXPECT_THROW(d("1") / Decimal(), Decimal::Refused);
    // fromDouble writes 0.1, not the exact binary value of the double 0.1, which has many more
    // digits.
    EXPECT_EQ(Decimal::fromDouble(0.1).text(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(-2.5e-7).text(), "-0.00000025");
}

TEST(Decimal, ComparesByValue) {
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_EQ(d("100"), d("1e2"));
    EXPECT_LT(d("-0.5"), d("0.25"));
    // 22 nines after the point, past a double's precision, still compare below 10.
    EXPECT_GT(d("10"), d("9.999999999999999999999"));
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
}

TEST(Decimal, RoundsAndDividesAsPythonsDecimalDoes) {
    EXPECT_EQ((d("1.5") * d("450")).fixed(2), "675.00");
    // 1/3 is held to 38 significant digits, and times 500 it is 166.666…, which fixed(2) rounds to
    // 166.67.
    EXPECT_EQ((d("1") / d("3") * d("500")).fixed(2), "166.67");
    // Halves round away from zero: -0.125 becomes -0.13 and 2.5 becomes 3, not the even neighbour.
    EXPECT_EQ(d("-0.125").rounded(2).text(), "-0.13");
    EXPECT_EQ(d("0.125").rounded(2).text(), "0.13");
    EXPECT_EQ(d("2.5").rounded(0).text(), "3");
    // The quotient keeps 38 significant digits, 4 before the point and 34 after, with the last one
    // rounded up.
    EXPECT_EQ((d("1000") / d("4") * d("260") / d("12")).text(), "5416.6666666666666666666666666666666667");
    EXPECT_EQ(d("7").fixed(0), "7");
    // -0.001 at two places rounds to zero and is written without a minus sign.
    EXPECT_EQ(d("-0.001").fixed(2), "0.00");
}

// Generated operands against Python's decimal (precision 38, halves up) as the oracle.
TEST(Decimal, AgreesWithPythonsDecimalOverGeneratedOperands) {
    // A fixed seed keeps the 400 cases the same on every run.
    std::mt19937_64 random(84);
    auto operand = [&] {
        std::uniform_int_distribution<long long> whole(-9'999'999'999LL, 9'999'999'999LL);
        std::uniform_int_distribution<int> places(0, 9);
        long long n = whole(random);
        int p = places(random);
        std::string text = std::to_string(std::llabs(n));
        // Pads with zeros so a digit stands before the point: n = 42 with p = 4 becomes 00042,
        // then 0.0042.
        if (int(text.size()) <= p) text.insert(0, std::size_t(p - text.size() + 1), '0');
        if (p > 0) text.insert(text.size() - std::size_t(p), ".");
        return (n < 0 ? "-" : "") + text;
    };
    std::ostringstream lines;
    std::vector<std::string> ours;
    for (int i = 0; i < 400; ++i) {
        std::string a = operand(), b = operand();
        // A zero divisor would throw Refused, so b is replaced by 1.
        if (d(b).isZero()) b = "1";
        lines << a << " " << b << "\n";
        // Sum, difference, product, quotient, a at 2 places and the product at 3 places, in the
        // order the oracle prints them.
        ours.push_back((d(a) + d(b)).text() + " " + (d(a) - d(b)).text() + " " + (d(a) * d(b)).text() + " " +
                       (d(a) / d(b)).text() + " " + d(a).rounded(2).text() + " " + (d(a) * d(b)).rounded(3).text());
    }
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "cases", lines.str());
    // plain() normalizes away trailing zeros and writes fixed notation, with 0 for any zero, so
    // its output matches Decimal::text.
    TestSupport::writeFile(dir / "oracle.py", R"(import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP
getcontext().prec = 38
getcontext().rounding = ROUND_HALF_UP
def plain(x):
    x = x.normalize()
    return '{:f}'.format(x) if x != 0 else '0'
def q(x, places):
    return x.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
for line in open(sys.argv[1]):
    a, b = (Decimal(t) for t in line.split())
    print(plain(a + b), plain(a - b), plain(a * b), plain(a / b), plain(q(a, 2)), plain(q(a * b, 3)))
)");
    // Needs python3 on the path; a non-zero status stops the test before any line is compared.
    auto result = TestSupport::shell("python3 " + (dir / "oracle.py").string() + " " + (dir / "cases").string());
    ASSERT_EQ(result.status, 0);
    std::istringstream theirs(result.output);
    std::string line;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_TRUE(std::getline(theirs, line));
        EXPECT_EQ(ours[i], line) << "case " << i;
    }
}

TEST(Decimal, TravelsAsAJsonNumber) {
    EXPECT_EQ(Json::compact(Json::encode(d("450.50"))), "450.5");
    // 675.00 goes out as 675: the JSON number carries the value's text, not its scale.
    EXPECT_EQ(Json::compact(Json::encode(d("675.00"))), "675");
    EXPECT_EQ(Json::decode<Decimal>(Json::parse("450.5")), d("450.5"));
    // 2^64-1, past a signed 64-bit integer, still decodes to the exact decimal.
    EXPECT_EQ(Json::decode<Decimal>(Json::parse("18446744073709551615")), d("18446744073709551615"));
    for (std::string_view text : {"0.1", "19.99", "1234567.89", "-0.0001", "99999999999.99"})
        EXPECT_EQ(Json::decode<Decimal>(Json::parse(Json::compact(Json::encode(d(text))))), d(text)) << text;
    // A JSON string is not a number to decode<Decimal>, though decimalIfPresent accepts numeric
    // text.
    EXPECT_THROW(Json::decode<Decimal>(Json::parse("\"1\"")), Json::DecodeError);
    // Digits no double holds go out and come back as written, and so do whole numbers a double
    // holds but JSON would write with other digits (2^63 and 2^64 as 9.223372036854776e+18 and
    // 1.8446744073709552e+19).
    for (std::string_view text : {"123456789012345678901234567890", "0.123456789012345678901234567891", "1e-400",
                                  "-98765432109876.5432109876543210", "9223372036854775808", "18446744073709551616"}) {
        auto written = Json::compact(Json::encode(d(text)));
        EXPECT_EQ(written, d(text).text()) << text;
        // Json::Numbers::exact keeps the digits as written, so the value comes back whole.
        EXPECT_EQ(Json::decode<Decimal>(Json::parse(written, Json::Numbers::exact)), d(text)) << text;
        EXPECT_EQ(Json::decimalIfPresent(Json::parse("{\"n\":" + written + "}", Json::Numbers::exact), "n"), d(text));
    }
    // Beyond a double's range JSON would carry null, which reads back as missing.
    EXPECT_THROW(Json::encode(d("1e400")), Decimal::Refused);
    // A negative value past the range is refused just as 1e400 is.
    EXPECT_THROW(Json::encode(d("-1.5e309")), Decimal::Refused);
}

TEST(Decimal, MembersReadFromANumberOrANumericText) {
    // decimalIfPresent takes a number or a numeric string, gives nullopt for null or an absent
    // member, and throws DecodeError for other text or other types.
    auto object = Json::parse(R"({"n": 450.5, "s": "450.50", "bad": "abc", "flag": true, "none": null})");
    EXPECT_EQ(Json::decimalIfPresent(object, "n"), d("450.5"));
    EXPECT_EQ(Json::decimalIfPresent(object, "s"), d("450.5"));
    EXPECT_EQ(Json::decimalIfPresent(object, "none"), std::nullopt);
    EXPECT_EQ(Json::decimalIfPresent(object, "missing"), std::nullopt);
    try {
        Json::decimalIfPresent(object, "bad");
        ADD_FAILURE();
    } catch (const Json::DecodeError& e) { EXPECT_EQ(e.reason(), "Not a number: abc"); }
    EXPECT_THROW(Json::decimalIfPresent(object, "flag"), Json::DecodeError);
}

TEST(Decimal, WhatNoJsonNumberCanWriteIsNotRead) {
    // Beyond a double's range the writer refuses a decimal, so the readers refuse it too, as a
    // text or as an exact number, with the sentence a JSON number beyond that range gets.
    struct Case {
        std::string member;
        std::optional<std::string> read;  // none: refused
    } cases[] = {
        {R"("1e400")", std::nullopt},
        {R"("-1e309")", std::nullopt},
        {R"("1.797693134862315808e308")", std::nullopt},  // rounds up past the largest double
        {R"("1.797693134862315807e308")", "1.797693134862315807e308"},
        {"1.797693134862315807e308", "1.797693134862315807e308"},
        {R"("1e308")", "1e308"},
        {R"("1e-4000")", "1e-4000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Exact parsing keeps an unquoted number's digits, so the range check falls on the text as
        // written rather than on a double already rounded.
        auto object = Json::parse(R"({"rate":)" + c.member + "}", Json::Numbers::exact);
        if (!c.read) {
            try {
                Json::decimalIfPresent(object, "rate");
                ADD_FAILURE();
            } catch (const Json::DecodeError& e) {
                // substr strips the member's quotes, so the sentence names the bare number.
                EXPECT_EQ(e.reason(), "the number " + c.member.substr(1, c.member.size() - 2) +
                                          " is beyond the range of a double");
            }
            continue;
        }
        auto read = Json::decimalIfPresent(object, "rate");
        ASSERT_EQ(read, d(*c.read));
        auto written = Json::compact(Json::encode(*read));
        // Whatever reads must also go out through encode and come back equal.
        EXPECT_EQ(Json::decode<Decimal>(Json::parse(written, Json::Numbers::exact)), *read) << written;
    }
}
