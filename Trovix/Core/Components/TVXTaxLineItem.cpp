/*
 * Describes the tax item to the record layer: it adds no properties, builds on the surcharge
 * item's table and supplies a factory for default-made tax items.
 */
#include "Trovix/Core/Components/TVXTaxLineItem.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXTaxLineItem::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTaxLineItem>("TVXTaxLineItem", NSObjectHelper::kSDKLibrary, &TVXSurchargeLineItem::describedClass())
            .factory([] { return std::make_shared<TVXTaxLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
