/*
 * Describes the chip sale on top of the general sale's table and derives the card brand from the
 * chip application's identifier.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"

#include "Nebrik/common/src/CoreUtil.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// Goes through the inherited setter and replaces any earlier card type; the identifier itself is
// not kept in the sale.
void CoreSaleEmv::setCardTypeBasedOnAid(const std::string& aid) { setCardType(CoreUtil::singleton().cardTypeBasedOnAid(aid)); }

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
