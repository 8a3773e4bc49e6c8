/*
 * Builds, once, the property table for face-read cards. CoreKeyedSecureCard names this description
 * as its parent, so a key renamed or removed here changes what keyed cards describe as well.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreOCRSecureCard.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreOCRSecureCard::describedClass() {
    using C = CoreOCRSecureCard;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreOCRSecureCard", NSObjectHelper::kSDKLibrary, nullptr)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("cardNumber", &C::cardNumber, &C::setCardNumber)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("expiryDate", &C::expiryDate, &C::setExpiryDate)
            .build();
    return table;
}

}  // namespace trovix
