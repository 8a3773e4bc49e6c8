/*
 * Supplies the class description of TVXFeeLineItem, linking it to its parent's description and to
 * a factory for new instances.
 */
#include "Trovix/Core/Components/TVXFeeLineItem.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXFeeLineItem::describedClass() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXFeeLineItem>("TVXFeeLineItem", NSObjectHelper::kSDKLibrary, &TVXSurchargeLineItem::describedClass())
            .factory([] { return std::make_shared<TVXFeeLineItem>(); })
            .build();
    return table;
}

}  // namespace trovix
