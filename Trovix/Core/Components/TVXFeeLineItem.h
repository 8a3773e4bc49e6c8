// A fee line item: a surcharge item of type "fee".
#pragma once

#include "Trovix/Core/Components/TVXSurchargeLineItem.h"

namespace trovix {

class TVXFeeLineItem : public TVXSurchargeLineItem {
public:
    TVXFeeLineItem() = default;
    // initWithName:rate:surchargeCalculationMethod:
    TVXFeeLineItem(Text name, std::shared_ptr<TVXAmount> rate, TVXSurchargeCalculationMethod method)
        : TVXSurchargeLineItem(std::move(name), "fee", std::move(rate), method) {}

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
