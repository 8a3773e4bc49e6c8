// The gateway's answer to a transaction request, as the REST connector maps
// it: approval code, the approved amount as the gateway wrote it, the
// CoreCurrency number, the gateway's reference, the checks' results, the time
// stamp, the result text and code ("A" approved, "D" declined), the card
// details and the stored card used. Built on the gateway worker, then only
// read (by the gateway edition, on the main thread).
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Platform/Records/Value.h"

namespace trovix {

class CoreResponse : public CorePropertyObject {
public:
    // getAsJsonObject:withJson: adds the base keys of `response` to `json`:
    // "uniqueRef", "approvalCode", "currency" (the number), "authorizedAmount",
    // "description" (descriptionCode), "avsResponseCode", "dateTime", "code";
    // an absent value leaves its key out.
    static void getAsJsonObject(const CoreResponse& response, platform::Dictionary& json);

    CORE_PROPERTY(Text, approvalCode, setApprovalCode)
    CORE_PROPERTY(Text, authorizedAmount, setAuthorizedAmount)
    CORE_PROPERTY(Text, cvvResponseCode, setCvvResponseCode)
    CORE_PROPERTY(int, currency, setCurrency)
    CORE_PROPERTY(Text, uniqueRef, setUniqueRef)
    CORE_PROPERTY(Text, avsResponseCode, setAvsResponseCode)
    CORE_PROPERTY(Text, dateTime, setDateTime)
    CORE_PROPERTY(Text, descriptionCode, setDescriptionCode)
    CORE_PROPERTY(Text, code, setCode)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(Text, cardNumber, setCardNumber)
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(Text, expiryDate, setExpiryDate)
    CORE_PROPERTY(bool, didPerformReversal, setDidPerformReversal)
    CORE_PROPERTY(Text, secureCardReference, setSecureCardReference)
    CORE_PROPERTY(Text, secureCardMerchantRef, setSecureCardMerchantRef)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text approvalCode_{};
    Text authorizedAmount_{};
    Text cvvResponseCode_{};
    int currency_{};
    Text uniqueRef_{};
    Text avsResponseCode_{};
    Text dateTime_{};
    Text descriptionCode_{};
    Text code_{};
    Text cardHolderName_{};
    Text cardNumber_{};
    Text cardType_{};
    Text expiryDate_{};
    bool didPerformReversal_{};
    Text secureCardReference_{};
    Text secureCardMerchantRef_{};
protected:
    // The card keys of an export: "cardHolderName", "cardNumber", "cardType",
    // "expiryDate".
    static void addCardKeys(const CoreResponse& response, platform::Dictionary& json);
};

}  // namespace trovix
