// The SDK's money value: a decimal number rounded half-to-even to two places
// whenever it is built and after every addition or subtraction, with a double
// and a text mirror of the same value for callers that need those forms. Also
// used for percentage rates (8.25 meaning 8.25 %), marked by
// `isPercentageType`.
//
// Amounts are shared by reference (std::shared_ptr): `add` and `subtract`
// change the receiver, and every holder sees the change; a caller that needs a
// separate value makes a new amount from `decimalValue()`. The plain setters
// change only their own field, so after `setDecimalValue` alone the double and
// the text still show the old value.
//
// Not locked: an amount is used on one thread at a time.
#pragma once

#include "Platform/Records/Decimal.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace trovix {

class TVXAmount : public platform::Object {
public:
    // Rounds `decimal` half-to-even to 2 places and stores it with its double
    // and text forms.
    explicit TVXAmount(const platform::Decimal& decimal);

    // Reads the text locale-free (optional sign, digits, full stop, optional
    // exponent). Text that is not a number, the empty text included, gives an
    // amount whose decimal is not-a-number, double NaN and text "NaN".
    static std::shared_ptr<TVXAmount> amountWithString(std::string_view text);
    // The double by its shortest round-trip text (so 2.675 is the tie 2.675
    // and becomes 2.68); NaN and infinities give not-a-number.
    static std::shared_ptr<TVXAmount> amountWithDouble(double value);
    static std::shared_ptr<TVXAmount> amountWithDecimal(const platform::Decimal& decimal);
    static std::shared_ptr<TVXAmount> zero();

    // receiver = receiver +/- other, rounded half-to-even to 2 places; the
    // double and text are refreshed, `isPercentageType` and `other` are left
    // as they are. A missing `other` counts as zero; a not-a-number operand
    // makes the receiver not-a-number. Returns the receiver.
    TVXAmount& add(const std::shared_ptr<const TVXAmount>& other);
    TVXAmount& subtract(const std::shared_ptr<const TVXAmount>& other);

    // doubleValue() > 0, strictly.
    bool greaterThanZero() const;

    // Plain text of the decimal: full stop, no grouping, no trailing zeros
    // (10.50 reads "10.5", 10.00 reads "10").
    const std::string& stringValue() const { return stringValue_; }
    void setStringValue(std::string value) { stringValue_ = std::move(value); }
    double doubleValue() const { return doubleValue_; }
    void setDoubleValue(double value) { doubleValue_ = value; }
    const platform::Decimal& decimalValue() const { return decimalValue_; }
    void setDecimalValue(const platform::Decimal& value) { decimalValue_ = value; }
    bool isPercentageType() const { return isPercentageType_; }
    void setIsPercentageType(bool value) { isPercentageType_ = value; }

private:
    void store(const platform::Decimal& value);

    std::string stringValue_;
    double doubleValue_ = 0;
    platform::Decimal decimalValue_;
    bool isPercentageType_ = false;
};

}  // namespace trovix
