/*
 * Describes the swiped sale on top of the general sale's table and derives the card brand from the
 * leading card digits.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"

#include "Nebrik/common/src/CoreUtil.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// The digits passed in serve only for the lookup; a later call of `setCardType` replaces the
// result.
void CoreSaleTrack::setCardTypeBasedOnBin(const std::string& bin) { setCardType(CoreUtil::singleton().cardTypeBasedOnBin(bin)); }

const platform::ClassDescription& CoreSaleTrack::describedClass() {
    using C = CoreSaleTrack;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSaleTrack", NSObjectHelper::kSDKLibrary, &CoreSale::describedClass())
            .property("ksn", &C::ksn, &C::setKsn)
            .property("encryptedTrackData", &C::encryptedTrackData, &C::setEncryptedTrackData)
            .build();
    return table;
}

}  // namespace trovix
