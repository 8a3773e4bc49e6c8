/*
 * Describes the chip-read card as a table from property name to getter and setter, built once on
 * first use. A property added to the class needs a row here too, or it stays out of the
 * description.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreEmvSecureCard.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreEmvSecureCard::describedClass() {
    using C = CoreEmvSecureCard;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreEmvSecureCard", NSObjectHelper::kSDKLibrary, nullptr)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("emvTags", &C::emvTags, &C::setEmvTags)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("ksn", &C::ksn, &C::setKsn)
            .property("tlvString", &C::tlvString, &C::setTlvString)
            .build();
    return table;
}

}  // namespace trovix
