/*
 * Construction, addition and subtraction all end in `store`, which rounds the decimal and derives
 * the double and the text from it. Arithmetic reads the decimals alone, so a double or text
 * changed by its setter is overwritten by the next `add` or `subtract`.
 */
#include "Trovix/Core/Components/TVXAmount.h"

#include "Trovix/Core/Categories/DecimalHandlerBankers.h"

namespace trovix {

using platform::Decimal;

TVXAmount::TVXAmount(const Decimal& decimal) { store(decimal); }

std::shared_ptr<TVXAmount> TVXAmount::amountWithString(std::string_view text) {
    // The constructor rounds again in `store`; a value already at two places is unchanged by that.
    return std::make_shared<TVXAmount>(Decimal::fromString(text).round(bankersHandlerForAmount()));
}

std::shared_ptr<TVXAmount> TVXAmount::amountWithDouble(double value) {
    return std::make_shared<TVXAmount>(Decimal::fromDouble(value).round(bankersHandlerForAmount()));
}

std::shared_ptr<TVXAmount> TVXAmount::amountWithDecimal(const Decimal& decimal) {
    return std::make_shared<TVXAmount>(decimal);
}

std::shared_ptr<TVXAmount> TVXAmount::zero() { return std::make_shared<TVXAmount>(Decimal()); }

TVXAmount& TVXAmount::add(const std::shared_ptr<const TVXAmount>& other) {
    // Read the operand before storing: `other` may be this very amount.
    const Decimal operand = other ? other->decimalValue_ : Decimal();
    store(decimalValue_.add(operand, bankersHandlerForAmount()));
    return *this;
}

TVXAmount& TVXAmount::subtract(const std::shared_ptr<const TVXAmount>& other) {
    const Decimal operand = other ? other->decimalValue_ : Decimal();
    store(decimalValue_.subtract(operand, bankersHandlerForAmount()));
    return *this;
}

// Tests the double, not the decimal, and is false for NaN.
bool TVXAmount::greaterThanZero() const { return doubleValue_ > 0; }

void TVXAmount::store(const Decimal& value) {
    // Rounding comes first so that both mirrors show the rounded value: 10.125 is stored as 10.12
    // with the text "10.12".
    decimalValue_ = value.round(bankersHandlerForAmount());
    doubleValue_ = decimalValue_.toDouble();
    stringValue_ = decimalValue_.toString();
}

}  // namespace trovix
