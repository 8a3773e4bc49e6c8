#include "Trovix/Core/Components/TVXSurchargeLineItem.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Categories/DecimalHandlerBankers.h"

#include <cmath>
#include <cstdint>

namespace trovix {

TVXSurchargeLineItem::TVXSurchargeLineItem(Text displayName, Text type, std::shared_ptr<TVXAmount> rate,
                                           TVXSurchargeCalculationMethod method)
    : TVXLineItem(displayName, std::move(type), nullptr),
      rate_(std::move(rate)),
      displayName_(std::move(displayName)),
      method_(method) {
    if (!rate_) return;
    const bool percentage = static_cast<std::uint64_t>(method) > 1;
    rate_->setIsPercentageType(percentage);
    if (!percentage) setAmount(rate_);
}

namespace {

// The rate as a factor: rate / 100 cut to nine places, then rounded
// half-to-even to five. The cut goes through the rate's double, as the
// factor always has; the rounding takes the double's error out again (a
// rate of 0.29 whose double lies just below gives 0.00290).
platform::Decimal percentageFactor(const TVXAmount& rate) {
    const double d = rate.doubleValue();
    if (std::isnan(d)) return platform::Decimal::notANumber();
    const double scaled = std::fabs(d) * 10000000.0;
    platform::Decimal factor;
    if (scaled < 18446744073709551616.0) {  // fits the 64-bit step
        const auto m = static_cast<std::uint64_t>(scaled);
        factor = platform::Decimal::fromMantissa(m, -9, d < 0);
    } else {
        // Beyond about 1.8e12 % the nine-place cut means nothing; divide exactly.
        factor = rate.decimalValue().multiply(platform::Decimal::fromMantissa(1, -2, false));
    }
    return factor.round(bankersHandlerForTax(5));
}

}  // namespace

std::shared_ptr<TVXAmount> TVXSurchargeLineItem::calculateOn(const std::shared_ptr<const TVXAmount>& base) {
    if (!rate_) return amount();
    if (!rate_->isPercentageType()) {
        setAmount(rate_);
        return amount();
    }
    const platform::Decimal baseValue = base ? base->decimalValue() : platform::Decimal();
    const platform::Decimal product = baseValue.multiply(percentageFactor(*rate_), bankersHandlerForAmount());
    setAmount(TVXAmount::amountWithDecimal(product));
    return amount();
}

const platform::ClassDescription& TVXSurchargeLineItem::describedClass() {
    using S = TVXSurchargeLineItem;
    static const platform::ClassDescription table =
        platform::PropertyTable<S>("TVXSurchargeLineItem", NSObjectHelper::kSDKLibrary, &TVXLineItem::describedClass())
            .property("rate", &S::rate, &S::setRate, "TVXAmount")
            .property("displayName", &S::displayName, &S::setDisplayName)
            .property("surchargeCalculationMethod", &S::surchargeCalculationMethod, &S::setSurchargeCalculationMethod)
            .factory([] { return std::make_shared<S>(); })
            .build();
    return table;
}

}  // namespace trovix
