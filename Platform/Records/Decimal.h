// A base-10 number: sign, a coefficient of at most 38 decimal digits and an
// exponent from -128 to 127 (value = coefficient x 10^exponent), or the
// not-a-number value. Arithmetic is exact whenever the exact result fits; only
// then does the DecimalHandler's rounding apply (see DecimalHandler.h).
//
// Values are kept in one canonical form (no trailing zeros in the coefficient
// unless the exponent is at its top; zero is never negative), so equal numbers
// have equal fields and 1.50 and 1.5 are the same value.
//
// Immutable value type; any thread. Parsing and text output never consult the
// process locale: a full stop is the only separator, there is no grouping.
#pragma once

#include "Platform/Records/DecimalHandler.h"

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Raised only when the handler of an operation asks for it.
class DecimalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class DecimalExactnessError : public DecimalError {
public:
    DecimalExactnessError() : DecimalError("decimal result had to be rounded") {}
};
class DecimalOverflowError : public DecimalError {
public:
    DecimalOverflowError() : DecimalError("decimal result is too large") {}
};
class DecimalUnderflowError : public DecimalError {
public:
    DecimalUnderflowError() : DecimalError("decimal result is too small") {}
};
class DecimalDivideByZeroError : public DecimalError {
public:
    DecimalDivideByZeroError() : DecimalError("decimal division by zero") {}
};

class Decimal {
public:
    __extension__ typedef unsigned __int128 Coefficient;

    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    // Zero.
    constexpr Decimal() = default;
    explicit Decimal(std::int64_t value);

    // mantissa x 10^exponent, negated when `isNegative`. Values beyond 38 digits
    // are rounded (Plain); one out of range gives zero (too small) or
    // not-a-number (too large). Never raises.
    static Decimal fromMantissa(Coefficient mantissa, int exponent, bool isNegative);

    // Reads an optional sign, digits with at most one full stop (at least one
    // digit), and an optional exponent ("e" or "E", optional sign, digits),
    // with blanks allowed only before and after. Anything else, including the
    // empty text, gives not-a-number. More than 38 significant digits are
    // rounded (Plain); a value too large gives not-a-number, one too small
    // gives zero. Never raises.
    static Decimal fromString(std::string_view text);

    // The double's shortest text that reads back as the same double, read as
    // above; so 2.675 becomes exactly 2.675. NaN and infinities give
    // not-a-number.
    static Decimal fromDouble(double value);

    static Decimal notANumber();

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && coefficient_ == 0; }
    bool isNegative() const { return negative_; }
    Coefficient coefficient() const { return coefficient_; }
    int exponent() const { return exponent_; }

    // Exact result, rounded with `handler` only where it does not fit (and to
    // the handler's scale).
    Decimal add(const Decimal& other, const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
    Decimal subtract(const Decimal& other, const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
    Decimal multiply(const Decimal& other, const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
    // The quotient rounded to 38 significant digits (and to the handler's scale).
    Decimal divide(const Decimal& other, const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
    // This value rounded to the handler's scale.
    Decimal round(const DecimalHandler& handler) const;

    Decimal operator+(const Decimal& other) const { return add(other); }
    Decimal operator-(const Decimal& other) const { return subtract(other); }
    Decimal operator*(const Decimal& other) const { return multiply(other); }
    Decimal operator/(const Decimal& other) const { return divide(other); }

    // Not-a-number is unordered and unequal to everything, itself included.
    std::partial_ordering compare(const Decimal& other) const;
    std::partial_ordering operator<=>(const Decimal& other) const { return compare(other); }
    bool operator==(const Decimal& other) const { return compare(other) == std::partial_ordering::equivalent; }

    // Plain digits, a leading "-" when negative, a full stop only when there
    // are fractional digits, no trailing zeros, never an exponent: "10.02",
    // "-0.82", "0", "1000". Not-a-number reads "NaN".
    std::string toString() const;
    // The nearest double (NaN for not-a-number).
    double toDouble() const;

private:
    Coefficient coefficient_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
    bool nan_ = false;

    friend class DecimalArithmetic;
};

}  // namespace platform
