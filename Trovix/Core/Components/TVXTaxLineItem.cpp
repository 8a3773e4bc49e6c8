#include "Trovix/Core/Components/TVXTaxLineItem.h"

#include "Platform/PropertyTable.h"

namespace trovix {

const platform::ClassDescription& TVXTaxLineItem::propertyTable() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTaxLineItem>("TVXTaxLineItem", &TVXSurchargeLineItem::propertyTable())
            .factory([] { return std::make_shared<TVXTaxLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
