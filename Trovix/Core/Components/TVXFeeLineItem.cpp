#include "Trovix/Core/Components/TVXFeeLineItem.h"

#include "Platform/PropertyTable.h"

namespace trovix {

const platform::ClassDescription& TVXFeeLineItem::propertyTable() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXFeeLineItem>("TVXFeeLineItem", &TVXSurchargeLineItem::propertyTable())
            .factory([] { return std::make_shared<TVXFeeLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
