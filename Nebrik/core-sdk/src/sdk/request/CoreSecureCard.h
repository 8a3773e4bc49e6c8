// A stored card: the merchant's and the gateway's references, the card entry
// mode (a CoreCardEntryMode number), the customer's details, the terminals
// it may be used on, custom fields and the card data to store. Filled by the
// REST connector from the gateway's stored-card replies and read by it for
// stored-card requests; `deviceId` and `operatorName` are carried but not
// read.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreCustomField.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTokenMethod.h"

namespace trovix {

class CoreSecureCard : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, merchantReference, setMerchantReference)
    CORE_PROPERTY(Text, cardReference, setCardReference)
    CORE_PROPERTY(int, cardEntryMode, setCardEntryMode)
    CORE_PROPERTY(Text, deviceId, setDeviceId)
    CORE_PROPERTY(Text, deviceType, setDeviceType)
    CORE_PROPERTY(Text, operatorName, setOperatorName)
    CORE_PROPERTY(Text, email, setEmail)
    CORE_PROPERTY(Text, mobileNumber, setMobileNumber)
    CORE_PROPERTY(Text, city, setCity)
    CORE_PROPERTY(Text, region, setRegion)
    CORE_PROPERTY(Text, country, setCountry)
    CORE_PROPERTY(Text, ipAddress, setIpAddress)
    CORE_PROPERTY(Text, permittedTerminals, setPermittedTerminals)
    CORE_PROPERTY(std::optional<std::vector<std::shared_ptr<CoreCustomField>>>, customFields, setCustomFields)
    CORE_PROPERTY(std::shared_ptr<CoreTokenMethod>, tokenMethod, setTokenMethod)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text merchantReference_{};
    Text cardReference_{};
    int cardEntryMode_{};
    Text deviceId_{};
    Text deviceType_{};
    Text operatorName_{};
    Text email_{};
    Text mobileNumber_{};
    Text city_{};
    Text region_{};
    Text country_{};
    Text ipAddress_{};
    Text permittedTerminals_{};
    std::optional<std::vector<std::shared_ptr<CoreCustomField>>> customFields_{};
    std::shared_ptr<CoreTokenMethod> tokenMethod_{};
};

}  // namespace trovix
