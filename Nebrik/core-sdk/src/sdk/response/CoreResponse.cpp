/*
 * Writes the fields common to the gateway's answers into a dictionary and describes the class's
 * properties by name. The export comes in two parts, base keys and card keys, each adding to a
 * dictionary the caller owns, so that a derived response picks the parts it wants and adds its own
 * keys around them. CoreSaleResponse uses both parts, CoreSecureCardResponse neither.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// Adds to `json` without clearing it, so keys written earlier by a derived export stay. The card
// keys are not among those written here; a caller that wants them calls addCardKeys as well.
void CoreResponse::getAsJsonObject(const CoreResponse& response, platform::Dictionary& json) {
    json.setIfPresent("uniqueRef", response.uniqueRef());
    json.setIfPresent("approvalCode", response.approvalCode());
    // The currency is a plain int with no absent state, so this key is written every time, as 0
    // when no currency was set. The other values are optional texts.
    json.set("currency", platform::Value(response.currency()));
    json.setIfPresent("authorizedAmount", response.authorizedAmount());
    json.setIfPresent("description", response.descriptionCode());
    json.setIfPresent("avsResponseCode", response.avsResponseCode());
    json.setIfPresent("dateTime", response.dateTime());
    json.setIfPresent("code", response.code());
}

void CoreResponse::addCardKeys(const CoreResponse& response, platform::Dictionary& json) {
    json.setIfPresent("cardHolderName", response.cardHolderName());
    json.setIfPresent("cardNumber", response.cardNumber());
    json.setIfPresent("cardType", response.cardType());
    json.setIfPresent("expiryDate", response.expiryDate());
}

// The table is a local static: the first call builds it, under the language's guarantee of one
// initialisation across threads, and later calls return the same object. Properties such as
// cvvResponseCode and didPerformReversal are described here although neither export part writes
// them.
const platform::ClassDescription& CoreResponse::describedClass() {
    using C = CoreResponse;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreResponse", NSObjectHelper::kSDKLibrary, nullptr)
            .property("approvalCode", &C::approvalCode, &C::setApprovalCode)
            .property("authorizedAmount", &C::authorizedAmount, &C::setAuthorizedAmount)
            .property("cvvResponseCode", &C::cvvResponseCode, &C::setCvvResponseCode)
            .property("currency", &C::currency, &C::setCurrency)
            .property("uniqueRef", &C::uniqueRef, &C::setUniqueRef)
            .property("avsResponseCode", &C::avsResponseCode, &C::setAvsResponseCode)
            .property("dateTime", &C::dateTime, &C::setDateTime)
            .property("descriptionCode", &C::descriptionCode, &C::setDescriptionCode)
            .property("code", &C::code, &C::setCode)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("cardNumber", &C::cardNumber, &C::setCardNumber)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("expiryDate", &C::expiryDate, &C::setExpiryDate)
            .property("didPerformReversal", &C::didPerformReversal, &C::setDidPerformReversal)
            .property("secureCardReference", &C::secureCardReference, &C::setSecureCardReference)
            .property("secureCardMerchantRef", &C::secureCardMerchantRef, &C::setSecureCardMerchantRef)
            .factory([] { return std::make_shared<CoreResponse>(); })
            .build();
    return table;
}

}  // namespace trovix
