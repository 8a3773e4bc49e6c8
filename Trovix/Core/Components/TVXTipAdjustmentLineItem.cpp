/*
 * Describes the tip adjustment to the record layer, building on the tip item's table; the factory
 * uses the default constructor, which does not set the fixed name.
 */
#include "Trovix/Core/Components/TVXTipAdjustmentLineItem.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXTipAdjustmentLineItem::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTipAdjustmentLineItem>("TVXTipAdjustmentLineItem", NSObjectHelper::kSDKLibrary, &TVXTipLineItem::describedClass())
            .factory([] { return std::make_shared<TVXTipAdjustmentLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
