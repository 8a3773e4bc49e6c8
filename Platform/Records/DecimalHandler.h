// How a Decimal operation rounds its result and what it does when the result
// cannot be represented. A plain value; any thread.
//
// Rounding modes:
//   Plain   - to the nearest; a tie goes away from zero (2.5 -> 3, -2.5 -> -3)
//   Down    - toward negative infinity (2.9 -> 2, -2.1 -> -3)
//   Up      - toward positive infinity (2.1 -> 3, -2.9 -> -2)
//   Bankers - to the nearest; a tie goes to the even digit (2.5 -> 2, 3.5 -> 4,
//             -0.825 -> -0.82 at scale 2)
//
// `scale` is the number of digits kept after the decimal point (negative
// values round to tens, hundreds, ...); kNoScale keeps as many as the 38
// significant digits allow. Whatever the scale, a result never holds more
// than 38 significant digits nor an exponent below -128: digits beyond those
// limits are rounded with the same mode.
//
// The four raise flags choose, for each kind of trouble, between a named
// exception (DecimalExactnessError, DecimalOverflowError,
// DecimalUnderflowError, DecimalDivideByZeroError, see Decimal.h) and a quiet
// result:
//   exactness      - the result had to be rounded; quiet result: the rounded value
//   overflow       - the magnitude exceeds what 38 digits and exponent 127 hold;
//                    quiet result: not-a-number
//   underflow      - a non-zero result had to be rounded because of the
//                    exponent floor -128; quiet result: the rounded value
//                    (usually 0)
//   divide by zero - any division by zero, 0 / 0 included; quiet result:
//                    not-a-number
// Checks run in the order overflow, underflow, exactness; the first whose flag
// is on raises. An operand that is not-a-number gives not-a-number and never
// raises.
#pragma once

namespace platform {

enum class DecimalRoundingMode { Plain, Down, Up, Bankers };

struct DecimalHandler {
    static constexpr int kNoScale = 32767;

    DecimalRoundingMode roundingMode = DecimalRoundingMode::Plain;
    int scale = kNoScale;
    bool raiseOnExactness = false;
    bool raiseOnOverflow = true;
    bool raiseOnUnderflow = true;
    bool raiseOnDivideByZero = true;

    constexpr DecimalHandler() = default;
    constexpr DecimalHandler(DecimalRoundingMode mode, int scaleDigits, bool exactness, bool overflow,
                             bool underflow, bool divideByZero)
        : roundingMode(mode),
          scale(scaleDigits),
          raiseOnExactness(exactness),
          raiseOnOverflow(overflow),
          raiseOnUnderflow(underflow),
          raiseOnDivideByZero(divideByZero) {}

    // What operations use when given no handler: Plain, no scale, raising on
    // overflow, underflow and divide by zero but not on a rounded result.
    static constexpr DecimalHandler defaultHandler() { return DecimalHandler(); }
};

}  // namespace platform
