/*
 * Does decimal arithmetic on a coefficient of up to 38 digits and a power-of-ten exponent.
 * Addition, multiplication and division build a wide intermediate that carries enough digits to
 * round like the exact result, then pass it to finish, which rounds once, checks the range and
 * strips trailing zeros. Integers, text and doubles enter through the same step with a quiet
 * handler. Not-a-number has to be dealt with before finish, which looks only at sign, digits and
 * exponent. Comparison and text output work straight from the stored fields.
 */
#include "Platform/Records/Decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

namespace platform {

namespace {

using U128 = Decimal::Coefficient;

// An unsigned integer of 320 bits (96 decimal digits), wide enough for every
// exact intermediate: a product of two coefficients (76 digits), two aligned
// addends (77 digits) and a scaled dividend (79 digits).
struct Wide {
    static constexpr int kLimbs = 5;
    std::array<std::uint64_t, kLimbs> limb{};  // least significant first

    Wide() = default;
    explicit Wide(U128 v) {
        limb[0] = static_cast<std::uint64_t>(v);
        limb[1] = static_cast<std::uint64_t>(v >> 64);
    }

    bool isZero() const {
        return std::all_of(limb.begin(), limb.end(), [](std::uint64_t x) { return x == 0; });
    }
    bool fitsU128() const { return limb[2] == 0 && limb[3] == 0 && limb[4] == 0; }
    // Keeps only the two low limbs, so the value must pass fitsU128 or be known to be below 2^128.
    U128 toU128() const { return (static_cast<U128>(limb[1]) << 64) | limb[0]; }
    bool isOdd() const { return (limb[0] & 1) != 0; }

    friend int wideCompare(const Wide& a, const Wide& b) {
        // The highest limb that differs decides, so the scan runs from the most significant end.
        for (int i = kLimbs - 1; i >= 0; --i) {
            if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
        }
        return 0;
    }

    Wide& operator+=(const Wide& b) {
        U128 carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            // Summing in 128 bits keeps the carry in the upper half. A carry out of the top limb
            // is dropped, so callers must keep sums below 2^320.
            U128 s = static_cast<U128>(limb[i]) + b.limb[i] + carry;
            limb[i] = static_cast<std::uint64_t>(s);
            carry = s >> 64;
        }
        return *this;
    }

    // Requires *this >= b.
    Wide& operator-=(const Wide& b) {
        std::uint64_t borrow = 0;
        for (int i = 0; i < kLimbs; ++i) {
            std::uint64_t x = limb[i];
            std::uint64_t d = x - b.limb[i] - borrow;
            // A limb borrows when it is smaller than its counterpart, or equal with a borrow
            // already pending. For 2^64 - 1 the low limb wraps to all ones and borrows, and the
            // next limb becomes 1 - 0 - 1 = 0.
            borrow = (x < b.limb[i] || (x == b.limb[i] && borrow)) ? 1 : 0;
            limb[i] = d;
        }
        return *this;
    }

    Wide& mulSmall(std::uint64_t m) {
        U128 carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            // Cannot overflow: the largest product of two 64-bit values plus a 64-bit carry is
            // still below 2^128.
            U128 p = static_cast<U128>(limb[i]) * m + carry;
            limb[i] = static_cast<std::uint64_t>(p);
            carry = p >> 64;
        }
        return *this;
    }

    static Wide product(U128 a, U128 b) {
        const std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
        const std::uint64_t y[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
        Wide r;
        for (int i = 0; i < 2; ++i) {
            U128 carry = 0;
            for (int j = 0; j < 2; ++j) {
                // The largest case, (2^64 - 1)^2 + 2 x (2^64 - 1), is exactly 2^128 - 1, so
                // product, earlier limb and carry fit together.
                U128 p = static_cast<U128>(x[i]) * y[j] + r.limb[i + j] + carry;
                r.limb[i + j] = static_cast<std::uint64_t>(p);
                carry = p >> 64;
            }
            // No earlier row has reached this limb, so the carry can be stored instead of added.
            r.limb[i + 2] = static_cast<std::uint64_t>(carry);
        }
        return r;
    }

    bool bit(int i) const { return ((limb[i / 64] >> (i % 64)) & 1) != 0; }
    void setBit(int i) { limb[i / 64] |= std::uint64_t{1} << (i % 64); }
    void shiftLeftOne() {
        // Goes from the top limb down, because each limb takes the highest bit of its lower
        // neighbour before that neighbour is shifted.
        for (int i = kLimbs - 1; i > 0; --i) limb[i] = (limb[i] << 1) | (limb[i - 1] >> 63);
        limb[0] <<= 1;
    }
    int bitLength() const {
        for (int i = kLimbs - 1; i >= 0; --i) {
            // The zero test comes first because __builtin_clzll is undefined for 0. For the value
            // 5 it counts 61 leading zeros, giving 64 - 61 = 3 bits.
            if (limb[i] != 0) return i * 64 + 64 - __builtin_clzll(limb[i]);
        }
        return 0;
    }

    // Schoolbook binary division; `b` must be non-zero and below 2^319.
    static void divide(const Wide& a, const Wide& b, Wide& quotient, Wide& remainder) {
        // When both fit in 128 bits the native division gives the same result without the bit
        // loop. The quotient is written before `a` is read again, so `a` must not be the same
        // object as either output.
        if (a.fitsU128() && b.fitsU128()) {
            quotient = Wide(a.toU128() / b.toU128());
            remainder = Wide(a.toU128() % b.toU128());
            return;
        }
        quotient = Wide();
        remainder = Wide();
        // The remainder is below b before each step, so after doubling and adding a bit one
        // subtraction is enough. For 7 / 2 the remainders run 1, 3 - 2 = 1, 3 - 2 = 1, setting
        // quotient bits 1 and 0: 3, remainder 1.
        for (int i = a.bitLength() - 1; i >= 0; --i) {
            remainder.shiftLeftOne();
            if (a.bit(i)) remainder.limb[0] |= 1;
            if (wideCompare(remainder, b) >= 0) {
                remainder -= b;
                quotient.setBit(i);
            }
        }
    }
};

constexpr int kMaxPow10 = 96;  // 10^96 < 2^320 <= 10^97

const std::array<Wide, kMaxPow10 + 1>& powersOfTen() {
    static const std::array<Wide, kMaxPow10 + 1> table = [] {
        std::array<Wide, kMaxPow10 + 1> t;
        t[0] = Wide(U128{1});
        // Multiplies a copy of the previous entry, since mulSmall changes its object in place.
        for (int i = 1; i <= kMaxPow10; ++i) t[i] = Wide(t[i - 1]).mulSmall(10);
        return t;
    }();
    return table;
}

// The index is not checked: k must lie between 0 and kMaxPow10.
const Wide& pow10(int k) { return powersOfTen()[static_cast<std::size_t>(k)]; }

constexpr U128 pow10u(int k) {  // k <= 38
    U128 v = 1;
    for (int i = 0; i < k; ++i) v *= 10;
    return v;
}

// The first value too large for a coefficient; it still fits in 128 bits, which reach about 3.4 x
// 10^38.
constexpr U128 kCoefficientLimit = pow10u(Decimal::kMaxDigits);  // 10^38

// Number of decimal digits; 0 for zero.
int digitCount(const Wide& v) {
    if (v.isZero()) return 0;
    // Starts at 1 because a non-zero value has at least one digit. The bound on d in the loop
    // keeps the table index valid, so a value of 10^96 or more gives 97.
    int d = 1;
    while (d <= kMaxPow10 && wideCompare(v, pow10(d)) >= 0) ++d;
    return d;
}

int digitCount(U128 v) {
    int d = 0;
    while (v != 0) {
        v /= 10;
        ++d;
    }
    return d;
}

Wide scaledByPow10(Wide v, long long k) {  // k <= 96 - digits(v)
    while (k >= 19) {
        // 10^19 is the largest power of ten that fits in 64 bits, so k = 41 takes two of these
        // steps and three single ones.
        v.mulSmall(10000000000000000000ULL);
        k -= 19;
    }
    while (k-- > 0) v.mulSmall(10);
    return v;
}

// Where the dropped digits lie relative to half a unit of the last digit kept; with the sign and
// the parity of that digit this is all that rounding needs.
enum class Remainder { Exact, BelowHalf, Half, AboveHalf };

// Used where a value enters from outside: no scale and every flag off, so an overflow gives
// not-a-number and lost digits pass without an exception.
constexpr DecimalHandler kQuietPlain(DecimalRoundingMode::Plain, DecimalHandler::kNoScale, false, false, false, false);

}  // namespace

// The one place where exact intermediates become Decimal values.
class DecimalArithmetic {
public:
    static Decimal make(bool negative, U128 coefficient, int exponent) {
        Decimal d;
        d.coefficient_ = coefficient;
        d.exponent_ = exponent;
        // Zero never carries a sign, so a negative amount rounded away to nothing becomes plain
        // zero.
        d.negative_ = negative && coefficient != 0;
        return d;
    }

    // Rounds the exact value (-1)^negative x c x 10^exp, plus a non-zero
    // amount below the last digit of c when `sticky`, to what fits and to the
    // handler's scale; then applies the handler's raise flags.
    static Decimal finish(bool negative, const Wide& c, long long exp, bool sticky, const DecimalHandler& h) {
        if (c.isZero() && !sticky) return Decimal();

        const int n = digitCount(c);
        // The lowest exponent at which the value fits in 38 digits: 40 digits at exponent 0 give 0
        // + 40 - 38 = 2, so two digits must go.
        const long long precisionFloor = exp + n - Decimal::kMaxDigits;
        long long wanted = std::max(exp, precisionFloor);
        // A scale of 2 means no digit below 10^-2, hence the negated sign. It can only raise the
        // target, so it never adds digits.
        if (h.scale != DecimalHandler::kNoScale) wanted = std::max(wanted, static_cast<long long>(-h.scale));
        const long long target = std::max(wanted, static_cast<long long>(Decimal::kMinExponent));
        // True only when the smallest exponent, not the precision or the scale, forced digits out;
        // that is what separates underflow from ordinary rounding below.
        const bool floorBound = target > wanted;

        // Drop k digits; classify what was dropped.
        const long long k = target - exp;
        Wide q;
        Remainder rest;
        if (k == 0) {
            q = c;
            // Both callers that set sticky supply at least 40 digits, so the precision limit alone
            // makes k 2 or more for them.
            rest = sticky ? Remainder::BelowHalf : Remainder::Exact;
        } else if (k > kMaxPow10) {
            // c < 2^320 < 10^97 / 2: everything dropped is below half a unit.
            rest = Remainder::BelowHalf;
        } else {
            Wide r;
            Wide::divide(c, pow10(static_cast<int>(k)), q, r);
            // Half a unit is 5 x 10^(k-1): for k = 2 the remainder is compared with 50. k is at
            // least 1 here, so the index is valid, and the copy leaves the table unchanged.
            Wide half = pow10(static_cast<int>(k) - 1);
            half.mulSmall(5);
            const int cmp = wideCompare(r, half);
            if (cmp > 0) rest = Remainder::AboveHalf;
            else if (cmp == 0) rest = sticky ? Remainder::AboveHalf : Remainder::Half;
            else rest = (!r.isZero() || sticky) ? Remainder::BelowHalf : Remainder::Exact;
        }

        const bool inexact = rest != Remainder::Exact;
        bool up = false;
        // q holds the magnitude, so `up` means away from zero. Plain turns 2.5 into 3 and -2.5
        // into -3; Bankers turns 2.5 into 2 and 3.5 into 4. Down goes towards minus infinity and
        // Up towards plus infinity, so each moves the magnitude for one sign only: Down makes -2.1
        // into -3 but 2.1 into 2.
        switch (h.roundingMode) {
            case DecimalRoundingMode::Plain: up = rest == Remainder::AboveHalf || rest == Remainder::Half; break;
            case DecimalRoundingMode::Bankers:
                up = rest == Remainder::AboveHalf || (rest == Remainder::Half && q.isOdd());
                break;
            case DecimalRoundingMode::Down: up = inexact && negative; break;
            case DecimalRoundingMode::Up: up = inexact && !negative; break;
        }
        if (up) q += Wide(U128{1});

        long long e = target;
        // The carry of 99..9 + 1 can make a 39th digit, always a trailing zero.
        if (wideCompare(q, Wide(kCoefficientLimit)) >= 0) {
            Wide r;
            // The dividend is passed as a copy because q is also the output. 10^38 becomes 10^37
            // with the exponent one higher, and nothing is lost.
            Wide::divide(Wide(q), pow10(1), q, r);
            ++e;
        }
        U128 coefficient = q.toU128();

        if (coefficient != 0) {
            // Move digits into the coefficient while the exponent is too high.
            while (e > Decimal::kMaxExponent && coefficient < kCoefficientLimit / 10) {
                // A value can be in range though its exponent is not: 5 at two above the maximum
                // becomes 500 at the maximum. The loop stops before the coefficient would pass 38
                // digits.
                coefficient *= 10;
                --e;
            }
            if (e > Decimal::kMaxExponent) {
                if (h.raiseOnOverflow) throw DecimalOverflowError();
                return Decimal::notANumber();
            }
            // Gives equal values the same coefficient and exponent: 150 at exponent -2 and 15 at
            // -1 both end as 15 at -1. Stripping stops at the largest exponent so the result stays
            // in range.
            while (coefficient % 10 == 0 && e < Decimal::kMaxExponent) {
                coefficient /= 10;
                ++e;
            }
        } else {
            // A value rounded away entirely gets exponent 0, like any other zero.
            e = 0;
        }

        // Tested before exactness, so when both flags are set the underflow is the error reported.
        if (inexact && floorBound && h.raiseOnUnderflow) throw DecimalUnderflowError();
        if (inexact && h.raiseOnExactness) throw DecimalExactnessError();
        return make(negative, coefficient, static_cast<int>(e));
    }

    // Rounds a stored value again under another handler. It does not look at the not-a-number
    // mark, so callers test that first.
    static Decimal finish(const Decimal& d, const DecimalHandler& h) {
        return finish(d.negative_, Wide(d.coefficient_), d.exponent_, false, h);
    }

    // The signs come separately from the operands so that subtract can reuse this with the second
    // one flipped.
    static Decimal add(const Decimal& a, bool aNegative, const Decimal& b, bool bNegative, const DecimalHandler& h) {
        if (a.nan_ || b.nan_) return Decimal::notANumber();
        // Zeros leave early because they have no leading digit to align by. The other operand is
        // still rounded to the handler's scale.
        if (b.coefficient_ == 0) return finish(aNegative, Wide(a.coefficient_), a.exponent_, false, h);
        if (a.coefficient_ == 0) return finish(bNegative, Wide(b.coefficient_), b.exponent_, false, h);

        struct Operand {
            U128 c;
            long long e;
            bool negative;
            // The position just above the leading digit: the magnitude lies between 10^(top-1) and
            // 10^top. For 12.5, stored as 125 at -1, it is 2.
            long long top() const { return e + digitCount(c); }
        };
        Operand x{a.coefficient_, a.exponent_, aNegative};
        Operand y{b.coefficient_, b.exponent_, bNegative};
        if (y.top() > x.top()) std::swap(x, y);

        // When y lies wholly below the digit that decides the rounding of any
        // result, only its sign and being non-zero matter: stand in a single
        // digit two places lower, which rounds every way exactly like y.
        if (x.top() - y.top() >= 40) {
            y.c = 1;
            // x starts at most 38 places below its top, so aligning to this exponent gives it 42
            // digits, however far away y really was.
            y.e = x.top() - 42;
        }

        // Both are brought to the lower exponent, where they are whole numbers: 1.5 + 0.25 becomes
        // 150 + 25 at exponent -2, which is 1.75.
        const long long e = std::min(x.e, y.e);
        Wide xs = scaledByPow10(Wide(x.c), x.e - e);
        Wide ys = scaledByPow10(Wide(y.c), y.e - e);
        if (x.negative == y.negative) {
            xs += ys;
            return finish(x.negative, xs, e, false, h);
        }
        // With opposite signs the smaller magnitude is taken from the larger, as -= requires, and
        // the larger one gives the sign.
        const int cmp = wideCompare(xs, ys);
        if (cmp == 0) return finish(false, Wide(), e, false, h);
        if (cmp > 0) {
            xs -= ys;
            return finish(x.negative, xs, e, false, h);
        }
        ys -= xs;
        return finish(y.negative, ys, e, false, h);
    }

    static Decimal multiply(const Decimal& a, const Decimal& b, const DecimalHandler& h) {
        if (a.nan_ || b.nan_) return Decimal::notANumber();
        // The product of the coefficients is exact, so rounding happens only once, in finish.
        return finish(a.negative_ != b.negative_, Wide::product(a.coefficient_, b.coefficient_),
                      static_cast<long long>(a.exponent_) + b.exponent_, false, h);
    }

    static Decimal divide(const Decimal& a, const Decimal& b, const DecimalHandler& h) {
        if (a.nan_ || b.nan_) return Decimal::notANumber();
        // Comes before the test for a zero dividend, so 0 / 0 is treated as a division by zero as
        // well.
        if (b.coefficient_ == 0) {
            if (h.raiseOnDivideByZero) throw DecimalDivideByZeroError();
            return Decimal::notANumber();
        }
        if (a.coefficient_ == 0) return Decimal();
        // Scale the dividend so that the quotient has at least 40 digits: the
        // remainder then only ever acts below the rounding digit.
        const int pa = digitCount(a.coefficient_);
        const int pb = digitCount(b.coefficient_);
        // The scaled dividend has 41 + pb digits, so the quotient has 41 or 42. For 1 / 3, k is 41
        // and q is 41 threes at exponent -41, which finish cuts to 38. k is never negative, as pa
        // is at most 38.
        const int k = 41 + pb - pa;
        Wide q, r;
        Wide::divide(scaledByPow10(Wide(a.coefficient_), k), Wide(b.coefficient_), q, r);
        return finish(a.negative_ != b.negative_, q, static_cast<long long>(a.exponent_) - b.exponent_ - k,
                      !r.isZero(), h);
    }

    static std::partial_ordering compare(const Decimal& a, const Decimal& b) {
        // Not-a-number is unordered with everything, itself included.
        if (a.nan_ || b.nan_) return std::partial_ordering::unordered;
        const int signA = a.coefficient_ == 0 ? 0 : (a.negative_ ? -1 : 1);
        const int signB = b.coefficient_ == 0 ? 0 : (b.negative_ ? -1 : 1);
        if (signA != signB) return signA < signB ? std::partial_ordering::less : std::partial_ordering::greater;
        if (signA == 0) return std::partial_ordering::equivalent;
        int magnitude;  // -1, 0, 1 comparing |a| with |b|
        const long long topA = a.exponent_ + digitCount(a.coefficient_);
        const long long topB = b.exponent_ + digitCount(b.coefficient_);
        // A higher leading position settles the magnitudes without any scaling, so far-apart
        // exponents never reach the multiplication below.
        if (topA != topB) {
            magnitude = topA < topB ? -1 : 1;
        } else {
            // Same leading position: both align within 38 digits.
            U128 ca = a.coefficient_;
            U128 cb = b.coefficient_;
            // Equal tops mean the exponents differ by just the difference in digit counts, so the
            // scaled coefficient stays within 38 digits. 1.5 against 1.49 becomes 150 against 149.
            if (a.exponent_ > b.exponent_) ca *= pow10u(a.exponent_ - b.exponent_);
            else cb *= pow10u(b.exponent_ - a.exponent_);
            magnitude = ca == cb ? 0 : (ca < cb ? -1 : 1);
        }
        // Between two negative values the one with the larger magnitude is the smaller.
        if (signA < 0) magnitude = -magnitude;
        if (magnitude == 0) return std::partial_ordering::equivalent;
        return magnitude < 0 ? std::partial_ordering::less : std::partial_ordering::greater;
    }

    static Decimal parse(std::string_view text) {
        auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
        auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
        std::size_t i = 0, end = text.size();
        while (i < end && blank(text[i])) ++i;
        while (end > i && blank(text[end - 1])) --end;

        bool negative = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

        // Keep up to 40 significant digits; later ones only shift the
        // exponent (before the point) and mark the value inexact.
        constexpr int kKept = 40;
        Wide c;
        int kept = 0;
        bool sticky = false;
        long long exp = 0;
        bool anyDigit = false;
        bool point = false;
        for (; i < end; ++i) {
            const char ch = text[i];
            if (ch == '.') {
                if (point) return Decimal::notANumber();
                point = true;
                continue;
            }
            if (!digit(ch)) break;
            anyDigit = true;
            const int d = ch - '0';
            // Leading zeros use up none of the kept digits but still count after the point: 0.0012
            // ends with c = 12 and exp = -4.
            if (kept == 0 && d == 0) {
                if (point) --exp;
                continue;
            }
            if (kept < kKept) {
                c.mulSmall(10);
                c += Wide(static_cast<U128>(d));
                ++kept;
                if (point) --exp;
            } else {
                // A dropped digit before the point raises the exponent to keep the magnitude; one
                // after the point needs no adjustment. Either way a non-zero digit has to be
                // remembered, or a value just above a half would look like an exact half.
                if (d != 0) sticky = true;
                if (!point) ++exp;
            }
        }
        // Turns away empty text, a lone sign and a lone point, while "5." and ".5" pass.
        if (!anyDigit) return Decimal::notANumber();

        if (i < end && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool expNegative = false;
            if (i < end && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
            // An "e" must be followed by at least one digit, after an optional sign.
            if (i == end || !digit(text[i])) return Decimal::notANumber();
            long long value = 0;
            for (; i < end && digit(text[i]); ++i) {
                // Far past any representable value; keep counting bounded.
                if (value < 1000000000LL) value = value * 10 + (text[i] - '0');
            }
            // Adds to the shift already collected from the point: "1.5e3" has -1 + 3 = 2, so 15 at
            // exponent 2, or 1500.
            exp += expNegative ? -value : value;
        }
        // Anything left after the number makes the whole text not-a-number; no valid beginning is
        // accepted on its own.
        if (i != end) return Decimal::notANumber();
        return finish(negative, c, exp, sticky, kQuietPlain);
    }
};

Decimal::Decimal(std::int64_t value) {
    negative_ = value < 0;
    // Negates in unsigned arithmetic because the smallest int64 has no positive counterpart: -2^63
    // gives the magnitude 2^63 without signed overflow.
    const std::uint64_t magnitude =
        negative_ ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    *this = DecimalArithmetic::finish(negative_, Wide(U128{magnitude}), 0, false, kQuietPlain);
}

Decimal Decimal::fromMantissa(Coefficient mantissa, int exponent, bool isNegative) {
    // The mantissa may be any 128-bit value; one of 39 digits is rounded to 38 here.
    return DecimalArithmetic::finish(isNegative, Wide(mantissa), exponent, false, kQuietPlain);
}

Decimal Decimal::fromString(std::string_view text) { return DecimalArithmetic::parse(text); }

Decimal Decimal::fromDouble(double value) {
    char buffer[64];
    // Writes the shortest text that reads back as the same double, so 0.1 becomes the decimal 0.1
    // and not its long binary expansion.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc()) return notANumber();
    // "inf" and "nan" do not parse, so they come back as not-a-number.
    return fromString(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

Decimal Decimal::notANumber() {
    Decimal d;
    d.nan_ = true;
    return d;
}

Decimal Decimal::add(const Decimal& other, const DecimalHandler& handler) const {
    return DecimalArithmetic::add(*this, negative_, other, other.negative_, handler);
}

Decimal Decimal::subtract(const Decimal& other, const DecimalHandler& handler) const {
    // a - b is computed as a + (-b); add never uses the flipped sign of a zero, so subtracting
    // zero just rounds the first operand.
    return DecimalArithmetic::add(*this, negative_, other, !other.negative_, handler);
}

Decimal Decimal::multiply(const Decimal& other, const DecimalHandler& handler) const {
    return DecimalArithmetic::multiply(*this, other, handler);
}

Decimal Decimal::divide(const Decimal& other, const DecimalHandler& handler) const {
    return DecimalArithmetic::divide(*this, other, handler);
}

Decimal Decimal::round(const DecimalHandler& handler) const {
    // finish would treat the mark as an ordinary number and lose it.
    if (nan_) return notANumber();
    return DecimalArithmetic::finish(*this, handler);
}

std::partial_ordering Decimal::compare(const Decimal& other) const {
    return DecimalArithmetic::compare(*this, other);
}

namespace {
std::string coefficientDigits(U128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v != 0) {
        // Digits come out lowest first, hence the reversal at the end.
        s.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    std::reverse(s.begin(), s.end());
    return s;
}
}  // namespace

std::string Decimal::toString() const {
    if (nan_) return "NaN";
    if (coefficient_ == 0) return "0";
    std::string digits = coefficientDigits(coefficient_);
    std::string out = negative_ ? "-" : "";
    if (exponent_ >= 0) {
        out += digits;
        // Writes the exponent out as zeros, never as "e" notation: 12 at exponent 2 reads 1200.
        out.append(static_cast<std::size_t>(exponent_), '0');
        return out;
    }
    // How many digits stand before the point. 1234 at -2 gives 2 and reads 12.34; 5 at -3 gives
    // -2, so two zeros follow "0." and it reads 0.005.
    const long long pointAt = static_cast<long long>(digits.size()) + exponent_;
    if (pointAt > 0) {
        out.append(digits, 0, static_cast<std::size_t>(pointAt));
        out += '.';
        out.append(digits, static_cast<std::size_t>(pointAt));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointAt), '0');
        out += digits;
    }
    return out;
}

double Decimal::toDouble() const {
    if (nan_) return std::numeric_limits<double>::quiet_NaN();
    // Scientific text read back by from_chars: correctly rounded and
    // independent of the process locale.
    std::string text = (negative_ ? "-" : "") + coefficientDigits(coefficient_) + "e" + std::to_string(exponent_);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace platform
