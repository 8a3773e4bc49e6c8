// A tip line item: a surcharge item of type "tip".
#pragma once

#include "Trovix/Core/Components/TVXSurchargeLineItem.h"

namespace trovix {

class TVXTipLineItem : public TVXSurchargeLineItem {
public:
    TVXTipLineItem() = default;
    // initWithName:rate:surchargeCalculationMethod:
    TVXTipLineItem(Text name, std::shared_ptr<TVXAmount> rate, TVXSurchargeCalculationMethod method)
        : TVXSurchargeLineItem(std::move(name), "tip", std::move(rate), method) {}

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
