#include "Trovix/Core/Components/TVXTipLineItem.h"

#include "Platform/PropertyTable.h"

namespace trovix {

const platform::ClassDescription& TVXTipLineItem::propertyTable() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTipLineItem>("TVXTipLineItem", &TVXSurchargeLineItem::propertyTable())
            .factory([] { return std::make_shared<TVXTipLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
