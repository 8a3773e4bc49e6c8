/*
 * Describes a stored card by name, getter and setter for each property. The class stands outside
 * the sale hierarchy and its table has no parent; a sale refers to it through its `coreSecureCard`
 * property instead. The card data to store sits one level deeper, in the token method object.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreSecureCard::describedClass() {
    using C = CoreSecureCard;
    // For `customFields` the class name given is that of the list's elements, not of the list. A
    // new field of the class needs an entry here as well as its accessor, or generic code working
    // from the table won't see it.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSecureCard", NSObjectHelper::kSDKLibrary, nullptr)
            .property("merchantReference", &C::merchantReference, &C::setMerchantReference)
            .property("cardReference", &C::cardReference, &C::setCardReference)
            .property("cardEntryMode", &C::cardEntryMode, &C::setCardEntryMode)
            .property("deviceId", &C::deviceId, &C::setDeviceId)
            .property("deviceType", &C::deviceType, &C::setDeviceType)
            .property("operatorName", &C::operatorName, &C::setOperatorName)
            .property("email", &C::email, &C::setEmail)
            .property("mobileNumber", &C::mobileNumber, &C::setMobileNumber)
            .property("city", &C::city, &C::setCity)
            .property("region", &C::region, &C::setRegion)
            .property("country", &C::country, &C::setCountry)
            .property("ipAddress", &C::ipAddress, &C::setIpAddress)
            .property("permittedTerminals", &C::permittedTerminals, &C::setPermittedTerminals)
            .property("customFields", &C::customFields, &C::setCustomFields, "CoreCustomField")
            .property("tokenMethod", &C::tokenMethod, &C::setTokenMethod, "CoreTokenMethod")
            .build();
    return table;
}

}  // namespace trovix
