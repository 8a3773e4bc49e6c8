/*
 * Describes the swiped card to store; its table has no parent, as the class is separate from the
 * swiped sale.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreTrackSecureCard.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTrackSecureCard::describedClass() {
    using C = CoreTrackSecureCard;
    // The track data is registered as `encryptedData` here but as `encryptedTrackData` in
    // CoreSaleTrack, so the names can't be interchanged.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTrackSecureCard", NSObjectHelper::kSDKLibrary, nullptr)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("encryptedData", &C::encryptedData, &C::setEncryptedData)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("ksn", &C::ksn, &C::setKsn)
            .build();
    return table;
}

}  // namespace trovix
