// A line item whose amount comes from a rate: a money amount for the methods
// "None" and "Fixed", a percentage (8.25 meaning 8.25 %) for "% of Subtotal"
// and "% of Total". The transaction decides which base an item is computed
// on; the item only multiplies.
//
// The rate object is the caller's, shared, not copied: building an item
// writes the rate's percentage flag, so every item sharing that rate sees the
// flag of the last one built; and a fixed item's amount is its rate object.
// Used on the transaction's thread, not locked.
#pragma once

#include "Trovix/Core/Components/TVXLineItem.h"
#include "Trovix/Core/Utilities/TVXSurchargeCalculationMethods.h"

namespace trovix {

class TVXSurchargeLineItem : public TVXLineItem {
public:
    TVXSurchargeLineItem() = default;
    // initWithDisplayName:type:rate:surchargeCalculationMethod:
    TVXSurchargeLineItem(Text displayName, Text type, std::shared_ptr<TVXAmount> rate,
                         TVXSurchargeCalculationMethod method);

    // Computes and returns `amount` on `base`: a percentage rate gives base x
    // rate / 100 rounded half-to-even to cents (the rate cut to nine places
    // and rounded to five, which undoes the error of its double); any other
    // rate is the amount itself. Without a rate the amount stays as it is.
    // A missing base counts as zero; a rate that is not a number gives an
    // amount that is not a number.
    std::shared_ptr<TVXAmount> calculateOn(const std::shared_ptr<const TVXAmount>& base);

    const std::shared_ptr<TVXAmount>& rate() const { return rate_; }
    void setRate(std::shared_ptr<TVXAmount> v) { rate_ = std::move(v); }
    const Text& displayName() const { return displayName_; }
    void setDisplayName(Text v) { displayName_ = std::move(v); }
    // Changing the method later leaves the rate's percentage flag as it is;
    // calculateOn follows the flag.
    TVXSurchargeCalculationMethod surchargeCalculationMethod() const { return method_; }
    void setSurchargeCalculationMethod(TVXSurchargeCalculationMethod v) { method_ = v; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::shared_ptr<TVXAmount> rate_;
    Text displayName_;
    TVXSurchargeCalculationMethod method_ = TVXSurchargeCalculationMethod::None;
};

}  // namespace trovix
