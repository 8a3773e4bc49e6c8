/*
 * Describes the tip item to the record layer on top of the surcharge item's table; the tip
 * adjustment's table builds on this one in turn.
 */
#include "Trovix/Core/Components/TVXTipLineItem.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXTipLineItem::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTipLineItem>("TVXTipLineItem", NSObjectHelper::kSDKLibrary, &TVXSurchargeLineItem::describedClass())
            .factory([] { return std::make_shared<TVXTipLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
