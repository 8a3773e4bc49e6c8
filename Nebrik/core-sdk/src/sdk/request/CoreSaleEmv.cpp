#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreSaleEmv::describedClass() {
    using C = CoreSaleEmv;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSaleEmv", NSObjectHelper::kSDKLibrary, &CoreSale::describedClass())
            .property("emvTags", &C::emvTags, &C::setEmvTags)
            .property("tlvString", &C::tlvString, &C::setTlvString)
            .property("ksn", &C::ksn, &C::setKsn)
            .build();
    return table;
}

}  // namespace trovix
