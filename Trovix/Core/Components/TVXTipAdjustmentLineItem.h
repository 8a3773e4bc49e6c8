// The tip added after authorisation (a tip adjustment): a tip item with the
// fixed name "TIP_ADJUSTMENT".
#pragma once

#include "Trovix/Core/Components/TVXTipLineItem.h"

namespace trovix {

class TVXTipAdjustmentLineItem : public TVXTipLineItem {
public:
    TVXTipAdjustmentLineItem() = default;
    // initWithRate:surchargeCalculationMethod:
    TVXTipAdjustmentLineItem(std::shared_ptr<TVXAmount> rate, TVXSurchargeCalculationMethod method)
        : TVXTipLineItem("TIP_ADJUSTMENT", std::move(rate), method) {}

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
