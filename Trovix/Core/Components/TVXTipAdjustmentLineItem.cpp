#include "Trovix/Core/Components/TVXTipAdjustmentLineItem.h"

#include "Platform/PropertyTable.h"

namespace trovix {

const platform::ClassDescription& TVXTipAdjustmentLineItem::propertyTable() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTipAdjustmentLineItem>("TVXTipAdjustmentLineItem", &TVXTipLineItem::propertyTable())
            .factory([] { return std::make_shared<TVXTipAdjustmentLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
