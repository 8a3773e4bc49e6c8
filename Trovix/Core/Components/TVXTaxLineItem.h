// A tax line item: a surcharge item of type "tax".
#pragma once

#include "Trovix/Core/Components/TVXSurchargeLineItem.h"

namespace trovix {

class TVXTaxLineItem : public TVXSurchargeLineItem {
public:
    TVXTaxLineItem() = default;
    // initWithName:rate:surchargeCalculationMethod:
    TVXTaxLineItem(Text name, std::shared_ptr<TVXAmount> rate, TVXSurchargeCalculationMethod method)
        : TVXSurchargeLineItem(std::move(name), "tax", std::move(rate), method) {}

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
