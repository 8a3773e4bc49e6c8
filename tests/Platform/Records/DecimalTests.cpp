/*
 * Pins down a decimal type with up to 38 significant digits and an exponent from -128 to 127,
 * comparing results mostly by their canonical text. Texts, doubles, integers or mantissas become
 * decimals, operations round them under a handler, and the results are written back as text or
 * doubles. The handler carries the rounding mode, the scale and the flags that choose between an
 * exception and a quiet result. The operators use a default handler, while the named methods can
 * be given one. Only the locale test touches process-wide state, and it restores it.
 */
#include "Platform/Records/Decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

using namespace platform;

namespace {

// The largest coefficient: one more unit, or half a unit under Plain rounding, carries through
// every digit and gives 1 followed by 38 zeros.
const std::string k38Nines(38, '9');

// Bad text gives not-a-number and no exception, so a mistyped literal in a test shows up as a
// failed comparison.
Decimal D(const char* text) { return Decimal::fromString(text); }

// A handler with its four raise flags off: trouble gives not-a-number, zero or a rounded value,
// which a test can then inspect. Without a scale, only the 38-digit limit and the exponent range
// force rounding.
DecimalHandler quiet(DecimalRoundingMode mode = DecimalRoundingMode::Plain, int scale = DecimalHandler::kNoScale) {
    return DecimalHandler(mode, scale, false, false, false, false);
}

// Writes a power of ten in plain digits: ones(3) is "1000". toString never uses an exponent in
// these tests, so large results are compared in this form.
std::string ones(std::size_t zerosAfter) { return "1" + std::string(zerosAfter, '0'); }

}  // namespace

// Accepted texts: sign, full stop, exponent, blanks around, canonical output.
TEST(Decimal, FromString_ValidTexts_ReadsValueAndWritesPlainDigits) {
    // Expected texts are canonical: no plus sign, no leading or trailing zeros, no minus on zero.
    // A zero coefficient makes the exponent irrelevant, so "0e999999999999" is 0 and not an
    // overflow. In the first 39-digit case the final 5 is a tie, so ...678 becomes ...679 and a 0
    // fills the lost place.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"10.50", "10.5"},
        {"10.00", "10"},
        {"-0.82", "-0.82"},
        {"+5", "5"},
        {"-0", "0"},
        {"0.000", "0"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1e3", "1000"},
        {"1.5E-3", "0.0015"},
        {"25e+1", "250"},
        {" \t42\n", "42"},
        {"00012.3400", "12.34"},
        {"0e999999999999", "0"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        // A 39th significant digit is rounded away (Plain).
        {"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        {"0.123456789012345678901234567890123456785", "0.12345678901234567890123456789012345679"},
        // Rounding carries through all 38 digits.
        {k38Nines + ".5", "1" + std::string(38, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Decimal d = Decimal::fromString(c.text);
        // Stops at the first text read as not-a-number, since comparing its text afterwards would
        // add nothing.
        ASSERT_FALSE(d.isNaN());
        EXPECT_EQ(d.toString(), c.expected);
    }
}

// Exponent limits: 127 at the top (more when the coefficient can absorb it),
// -128 at the bottom; beyond them not-a-number or zero.
TEST(Decimal, FromString_ExponentLimits_FitOverflowOrUnderflow) {
    EXPECT_EQ(D("1e127").toString(), ones(127));
    EXPECT_EQ(D("1e130").toString(), ones(130));  // held as 1000 x 10^127
    // The coefficient takes up the excess of 164 - 127 = 37 as zeros, which makes 38 digits and
    // just fits. 1e165 would need a 39th digit, so it becomes not-a-number.
    EXPECT_EQ(D("1e164").toString(), ones(164));
    EXPECT_EQ(D("1e164").exponent(), 127);
    EXPECT_TRUE(D("1e165").isNaN());
    // The largest value: 38 nines followed by 127 zeros, 165 digits in all.
    EXPECT_TRUE(D((k38Nines + "e127").c_str()).toString().size() == 165);
    // An exponent too long for a 64-bit integer must still read as an overflow and must not wrap
    // round to a small value. The next case reaches the same end through digits alone.
    EXPECT_TRUE(D("1e999999999999999999999").isNaN());
    EXPECT_TRUE(D(("1" + std::string(1000, '0')).c_str()).isNaN());

    EXPECT_EQ(D("1e-128").toString(), "0." + std::string(127, '0') + "1");
    EXPECT_EQ(D("1e-128").exponent(), -128);
    // A tenth of the smallest unit rounds to zero, while 123e-130 below is 1.23 units and rounds
    // to one.
    EXPECT_TRUE(D("1e-129").isZero());
    EXPECT_EQ(D("5e-129").toString(), D("1e-128").toString());  // a tie at the floor rounds up (Plain)
    EXPECT_EQ(D("123e-130").toString(), D("1e-128").toString());
    EXPECT_TRUE(D("1e-99999999999999").isZero());
    EXPECT_TRUE(D(("0." + std::string(300, '0') + "1").c_str()).isZero());
}

// Texts that are not numbers give not-a-number.
TEST(Decimal, FromString_BadTexts_GiveNotANumber) {
    // The whole text has to be a number: "10.5abc" is not read as 10.5. Blanks are accepted around
    // a number but not inside it, so "1 2", "1e 5" and "- 1" fail. A comma or an underscore is
    // never taken as a separator.
    const char* cases[] = {"",    " ",   "-",      "+",     ".",    "-.",  "1.2.3", "1,5",  "1e",
                           "1e+", "e5",  ".e5",    "abc",   "10.5abc", "NaN", "inf", "--1",  "+-1",
                           "1 2", "0x10", "1e5.5", "1_000", "\xd9\xa3", "1e 5", "- 1"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Decimal::fromString(text).isNaN());
    }
}

// Exact sums, differences, products and quotients, and where they round.
TEST(Decimal, Arithmetic_Table_ExactOrRoundedTo38Digits) {
    // The values double as the operation's number in the trace, so op0 is an addition and op3 a
    // division.
    enum Op { Add, Sub, Mul, Div };
    struct Case {
        Op op;
        std::string a, b, expected;
    } cases[] = {
        {Add, "0.1", "0.2", "0.3"},
        {Add, "1", "-1", "0"},
        {Add, "-5", "3", "-2"},
        {Add, "1e127", "1e127", "2" + std::string(127, '0')},
        {Add, k38Nines, "1", ones(38)},
        {Add, k38Nines, "0.5", ones(38)},
        {Add, "12345678901234567890123456789012345678", "0.4", "12345678901234567890123456789012345678"},
        {Add, "1", "1e-37", "1.0000000000000000000000000000000000001"},
        {Sub, "10.02", "0.02", "10"},
        {Sub, "0.3", "0.5", "-0.2"},
        {Sub, "-0.5", "-0.5", "0"},
        // Widely apart: the smaller operand decides only the rounding.
        {Sub, "1e100", "1e-100", ones(100)},
        {Sub, "1", "1e-50", "1"},
        {Add, "1", "1e-50", "1"},
        {Mul, "1.5", "2", "3"},
        {Mul, "-0.5", "0.5", "-0.25"},
        {Mul, "-2", "-3", "6"},
        {Mul, "0", "-7", "0"},
        {Mul, k38Nines, k38Nines, "99999999999999999999999999999999999998" + std::string(38, '0')},
        {Div, "1", "3", "0." + std::string(38, '3')},
        {Div, "2", "3", "0." + std::string(37, '6') + "7"},
        {Div, "10", "4", "2.5"},
        {Div, "-1", "8", "-0.125"},
        {Div, "0", "5", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " op" + std::to_string(c.op) + " " + c.b);
        Decimal a = D(c.a.c_str()), b = D(c.b.c_str());
        // The operators take no handler, so these rows also cover the default rounding, which
        // behaves as Plain and does not raise on an inexact result.
        Decimal r = c.op == Add ? a + b : c.op == Sub ? a - b : c.op == Mul ? a * b : a / b;
        EXPECT_EQ(r.toString(), c.expected);
    }
}

// Directed rounding keeps the far-away operand's effect (1 - 1e-50 is below 1).
TEST(Decimal, Add_WidelyApartOperandsDirectedRounding_StepsOneUnit) {
    // Down goes towards minus infinity and Up towards plus infinity, whatever the sign. Dropping
    // the tiny operand before rounding would give 1 here and in the next case, so its sign has to
    // survive even when its digits cannot.
    EXPECT_EQ(D("1").subtract(D("1e-50"), quiet(DecimalRoundingMode::Down)).toString(), "0." + k38Nines);
    EXPECT_EQ(D("1").add(D("1e-50"), quiet(DecimalRoundingMode::Up)).toString(),
              "1.0000000000000000000000000000000000001");
    EXPECT_EQ(D("1").add(D("1e-50"), quiet(DecimalRoundingMode::Down)).toString(), "1");
    // For a negative sum Down moves away from zero, so the magnitude grows by one unit in the 38th
    // digit.
    EXPECT_EQ(D("-1").add(D("-1e-50"), quiet(DecimalRoundingMode::Down)).toString(),
              "-1.0000000000000000000000000000000000001");
    // The operands lie 255 powers of ten apart. The last of 38 digits stands at 127 - 37 = 90, so
    // Up adds 10^90 and 90 zeros follow it.
    EXPECT_EQ(D("1e127").add(D("1e-128"), quiet(DecimalRoundingMode::Up)).toString(),
              "1" + std::string(36, '0') + "1" + std::string(90, '0'));
}

// Rounding to a scale in every mode, ties and negative ties included.
TEST(Decimal, Round_ModesAndScales_Table) {
    using M = DecimalRoundingMode;
    // Bankers sends a tie to the even neighbour: 0.825 gives 0.82 and 0.835 gives 0.84, while
    // anything above the tie, as 0.0050000001, goes up. Plain sends ties away from zero. A
    // negative scale rounds to the left of the point, so 1250 at -2 is 1300 under Plain and 1200
    // under Bankers. A scale larger than needed adds no zeros.
    struct Case {
        std::string value;
        M mode;
        int scale;
        std::string expected;
    } cases[] = {
        {"0.825", M::Bankers, 2, "0.82"},   {"0.835", M::Bankers, 2, "0.84"},  {"2.345", M::Bankers, 2, "2.34"},
        {"1.6335", M::Bankers, 2, "1.63"},  {"-0.825", M::Bankers, 2, "-0.82"}, {"-0.835", M::Bankers, 2, "-0.84"},
        {"10.005", M::Bankers, 2, "10"},    {"10.015", M::Bankers, 2, "10.02"}, {"0.005", M::Bankers, 2, "0"},
        {"0.0050000001", M::Bankers, 2, "0.01"}, {"-0.004", M::Bankers, 2, "0"}, {"8.875", M::Bankers, 2, "8.88"},
        {"9.995", M::Bankers, 2, "10"},     {"2.5", M::Bankers, 0, "2"},      {"3.5", M::Bankers, 0, "4"},
        {"-2.5", M::Bankers, 0, "-2"},      {"0.825", M::Plain, 2, "0.83"},   {"-0.825", M::Plain, 2, "-0.83"},
        {"0.824", M::Plain, 2, "0.82"},     {"2.9", M::Down, 0, "2"},         {"-2.1", M::Down, 0, "-3"},
        {"-0.001", M::Down, 2, "-0.01"},    {"2.1", M::Up, 0, "3"},           {"-2.9", M::Up, 0, "-2"},
        {"0.001", M::Up, 2, "0.01"},        {"1250", M::Plain, -2, "1300"},   {"1250", M::Bankers, -2, "1200"},
        {"1.5", M::Bankers, 5, "1.5"},      {"0.12500000000000000000000000000000000001", M::Bankers, 2, "0.13"},      {"0.002899999", M::Bankers, 5, "0.0029"},
        {k38Nines, M::Plain, -1, ones(38)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " scale " + std::to_string(c.scale) + " mode " + std::to_string(int(c.mode)));
        EXPECT_EQ(D(c.value.c_str()).round(quiet(c.mode, c.scale)).toString(), c.expected);
    }
}

// A handler's scale also applies to the result of arithmetic.
TEST(Decimal, Multiply_WithScale_RoundsProductOnce) {
    // The exact results here are 0.825, 1.545, 1.623 and 0.125. Three of them are ties that
    // Bankers sends to the even digit, giving 0.82, 1.54 and 0.12.
    DecimalHandler amount(DecimalRoundingMode::Bankers, 2, false, false, false, false);
    EXPECT_EQ(D("10.00").multiply(D("0.0825"), amount).toString(), "0.82");
    EXPECT_EQ(D("10.30").multiply(D("0.15"), amount).toString(), "1.54");
    EXPECT_EQ(D("10.82").multiply(D("0.15"), amount).toString(), "1.62");
    EXPECT_EQ(D("1").divide(D("8"), amount).toString(), "0.12");
}

// Each raise flag: on gives its named exception, off the quiet result.
TEST(Decimal, RaiseFlags_EachTrouble_ExceptionOrQuietResult) {
    const DecimalHandler none = quiet();
    // The first flag governs inexact results and the third underflow, as the cases with single
    // flags below show. Swapping flags compiles without complaint, since they are all plain
    // booleans.
    const DecimalHandler all(DecimalRoundingMode::Plain, DecimalHandler::kNoScale, true, true, true, true);

    // The product 1e167 is past the 1e164 that a lone 1 can reach by padding its coefficient.
    EXPECT_THROW(D("1e127").multiply(D("1e40"), all), DecimalOverflowError);
    EXPECT_TRUE(D("1e127").multiply(D("1e40"), none).isNaN());
    EXPECT_THROW(D("1e127") * D("1e40"), DecimalOverflowError);  // default handler
    // 2e164 still fits, as 2 followed by 37 zeros times 10^127, so an exponent above 127 alone is
    // not an overflow. The next sum carries 38 nines to 1e165, which does not fit.
    EXPECT_TRUE(D(ones(164).c_str()).add(D(ones(164).c_str()), none).toString().size() == 165);
    EXPECT_TRUE(D((k38Nines + "e127").c_str()).add(D("1e127"), none).isNaN());

    EXPECT_THROW(D("1").divide(D("0"), all), DecimalDivideByZeroError);
    // Zero over zero counts as a division by zero as well: it raises when that flag is on and
    // otherwise gives not-a-number.
    EXPECT_THROW(D("0") / D("0"), DecimalDivideByZeroError);
    EXPECT_TRUE(D("1").divide(D("0"), none).isNaN());
    EXPECT_TRUE(D("0").divide(D("0"), none).isNaN());

    // The quotient 1e-200 is far below the smallest unit of 1e-128, so it raises or, with the flag
    // off, becomes zero.
    EXPECT_THROW(D("1e-100").divide(D("1e100"), all), DecimalUnderflowError);
    EXPECT_THROW(D("1e-100") / D("1e100"), DecimalUnderflowError);
    EXPECT_TRUE(D("1e-100").divide(D("1e100"), none).isZero());
    EXPECT_EQ(D("3e-128").divide(D("2"), none).toString(), D("2e-128").toString());  // 1.5e-128, Plain

    EXPECT_THROW(D("1").divide(D("3"), all), DecimalExactnessError);
    // Rounding 0.825 to two places loses a digit, which is enough to raise. With every flag on,
    // 0.5 at the same scale passes because nothing is lost.
    EXPECT_THROW(D("0.825").round(DecimalHandler(DecimalRoundingMode::Bankers, 2, true, false, false, false)),
                 DecimalExactnessError);
    EXPECT_NO_THROW(D("0.5").round(DecimalHandler(DecimalRoundingMode::Bankers, 2, true, true, true, true)));
    EXPECT_NO_THROW(D("1") / D("3"));  // default handler does not raise on a rounded result
    // Underflow to zero stays quiet here although two other flags are on: each flag answers only
    // for its own trouble.
    EXPECT_NO_THROW(D("1e-100").divide(D("1e100"), DecimalHandler(DecimalRoundingMode::Plain,
                                                                  DecimalHandler::kNoScale, false, true, false,
                                                                  true)));
}

// Not-a-number spreads through every operation, never raises, and is unordered.
TEST(Decimal, NotANumber_Operands_PropagateWithoutRaising) {
    const Decimal nan = Decimal::notANumber();
    // Every flag is on, so any operation that treated not-a-number as ordinary trouble would throw
    // and fail the test.
    const DecimalHandler all(DecimalRoundingMode::Plain, 2, true, true, true, true);
    EXPECT_TRUE(nan.add(D("1"), all).isNaN());
    EXPECT_TRUE(D("1").subtract(nan, all).isNaN());
    // Multiplying by zero does not bring the value back to zero, and dividing by zero below does
    // not raise: the not-a-number operand is dealt with first.
    EXPECT_TRUE(nan.multiply(D("0"), all).isNaN());
    EXPECT_TRUE(nan.divide(D("0"), all).isNaN());
    EXPECT_TRUE(D("1").divide(nan, all).isNaN());
    EXPECT_TRUE(nan.round(all).isNaN());
    EXPECT_FALSE(nan.isZero());
    // Not-a-number differs even from itself, so the tests look for it with isNaN or its text and
    // not by comparing two decimals.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != D("0"));
    EXPECT_EQ(nan.compare(D("1")), std::partial_ordering::unordered);
    EXPECT_FALSE(nan < D("1"));
    EXPECT_FALSE(nan > D("1"));
    EXPECT_EQ(nan.toString(), "NaN");
    EXPECT_TRUE(std::isnan(nan.toDouble()));
}

// Ordering across signs, exponents and equal values written differently.
TEST(Decimal, Compare_Table_OrdersByValue) {
    // The pairs include equal values written with different exponents, such as 1200 and 12e2, and
    // a one-digit coefficient at 10^127 that must beat 38 nines.
    struct Case {
        const char* a;
        const char* b;
        int expected;  // -1 less, 0 equal, 1 greater
    } cases[] = {
        {"1.5", "1.50", 0},   {"1", "1e0", 0},          {"0", "-0", 0},        {"-1", "0", -1},
        {"0.001", "0.01", -1}, {"-2", "-1", -1},        {"10", "9.99999", 1},  {"1e127", k38Nines.c_str(), 1},
        {"1e-128", "0", 1},   {"-1e-128", "0", -1},     {"123.45", "123.46", -1}, {"1200", "12e2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto ord = D(c.a) <=> D(c.b);
        // No row holds not-a-number, so what is neither less nor equivalent can only be greater.
        const int got = ord == std::partial_ordering::less ? -1 : ord == std::partial_ordering::equivalent ? 0 : 1;
        EXPECT_EQ(got, c.expected);
        // Equality is checked apart from the ordering, so that the two operators cannot disagree.
        EXPECT_EQ(D(c.a) == D(c.b), c.expected == 0);
    }
}

// Doubles become decimals by their shortest round-trip text.
TEST(Decimal, FromDouble_Table_ShortestText) {
    // The double nearest 2.675 lies slightly below it, yet its shortest round-trip text is
    // "2.675", and that is what gets read. Doubles reach further than this type: 5e-324 falls to
    // zero, and 1e300 becomes not-a-number, as the infinities do.
    struct Case {
        double value;
        std::string expected;
    } cases[] = {
        {2.5, "2.5"},
        {0.1, "0.1"},
        {2.675, "2.675"},
        {-0.0, "0"},
        {123456789.125, "123456789.125"},
        {1e21, ones(21)},
        {-1e-7, "-0.0000001"},
        {5e-324, "0"},
        {1e300, "NaN"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Decimal::fromDouble(c.value).toString(), c.expected);
    }
}

// Back to double: the nearest double, so decimal texts of doubles round-trip.
TEST(Decimal, ToDouble_Values_NearestDouble) {
    // Exact equality is meant here: the result must be the very double that the compiler makes of
    // the same literal, not one close to it.
    EXPECT_EQ(D("0.1").toDouble(), 0.1);
    EXPECT_EQ(D("-2.5").toDouble(), -2.5);
    EXPECT_EQ(D("1e-128").toDouble(), 1e-128);
    EXPECT_EQ(D("0").toDouble(), 0.0);
    EXPECT_EQ(D(ones(130).c_str()).toDouble(), 1e130);
    EXPECT_EQ(Decimal::fromDouble(2.675).toDouble(), 2.675);
}

// Construction from integers and from mantissa and exponent.
TEST(Decimal, FromMantissa_Values_NormalisedOrRounded) {
    EXPECT_EQ(Decimal::fromMantissa(2899999, -9, false).toString(), "0.002899999");
    EXPECT_EQ(Decimal::fromMantissa(1500, -3, true).toString(), "-1.5");
    // Trailing zeros are stripped from the coefficient and moved into the exponent: 1500 x 10^-3
    // is kept as 15 x 10^-1.
    EXPECT_EQ(Decimal::fromMantissa(1500, -3, true).exponent(), -1);
    // With every bit set the coefficient is 2^128 - 1, a 39-digit number ending in 455. It is
    // rounded to 38 digits, so the final 5 carries and the text ends in 460.
    EXPECT_EQ(Decimal::fromMantissa(~Decimal::Coefficient{0}, 0, false).toString(),
              "340282366920938463463374607431768211460");
    EXPECT_TRUE(Decimal::fromMantissa(1, 200, false).isNaN());
    EXPECT_TRUE(Decimal::fromMantissa(1, -200, true).isZero());
    // Zero has no sign: the negative flag is dropped, which agrees with "-0" being written as "0".
    EXPECT_FALSE(Decimal::fromMantissa(0, 5, true).isNegative());
    // The magnitude of INT64_MIN does not fit in a signed 64-bit integer, so negating it in that
    // type would overflow.
    EXPECT_EQ(Decimal(INT64_MIN).toString(), "-9223372036854775808");
    EXPECT_EQ(Decimal(INT64_MAX).toString(), "9223372036854775807");
    EXPECT_EQ(Decimal(0).toString(), "0");
    EXPECT_TRUE(Decimal().isZero());
}

namespace {
// Number punctuation that would turn 1234.5 into "1.234,5" wherever a stream or conversion follows
// the global locale. The grouping string holds the count 3 as a character, not the digit "3".
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

// A process locale with a comma separator changes neither reading nor writing.
TEST(Decimal, Text_CommaLocaleInstalled_StaysFullStop) {
    // The locale takes ownership of the facet and deletes it with its last user, so the bare new
    // needs no delete.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const Decimal d = D("1234.5");
    const std::string text = d.toString();
    const double asDouble = d.toDouble();
    const bool commaRejected = D("1234,5").isNaN();
    // Restored before the first expectation, so no check, nor the text of its failure message,
    // runs under the comma locale.
    std::locale::global(previous);
    EXPECT_EQ(text, "1234.5");
    EXPECT_EQ(asDouble, 1234.5);
    EXPECT_TRUE(commaRejected);
}
