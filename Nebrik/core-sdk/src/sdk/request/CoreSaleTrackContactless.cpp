/*
 * Describes the contactless stripe sale, whose table hangs below the swiped sale's.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrackContactless.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreSaleTrackContactless::describedClass() {
    using C = CoreSaleTrackContactless;
    // The parent is CoreSaleTrack, not CoreSale, so the chain also takes in `ksn` and
    // `encryptedTrackData`.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSaleTrackContactless", NSObjectHelper::kSDKLibrary, &CoreSaleTrack::describedClass())
            .property("additionalTags", &C::additionalTags, &C::setAdditionalTags)
            .build();
    return table;
}

}  // namespace trovix
