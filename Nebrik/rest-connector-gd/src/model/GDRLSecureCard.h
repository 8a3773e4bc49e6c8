// A stored card on the wire: the body of the "securecard/register",
// "update" and "remove" requests, the message signed for a stored-card read
// (merchant reference and terminal identifier only) and the stored card
// inside a read's reply. Written as the signing keys, then "terminalId",
// "cardEntryMode", "cardReference", "customer", "customFields" (when the
// list is set: {"customField": [...]}), "deviceType", "merchantReference",
// "tokenMethod", "permittedTerminals". Chained in the case-blind
// alphabetical order of the keys: cardEntryMode, cardReference, customer,
// each custom field, deviceType, merchantReference, permittedTerminals,
// terminalId, tokenMethod, then the signing step.
//
// Reading always makes a customer and a token method (empty when their key
// is missing) and makes the custom-field list only when "customFields" is
// there. Card data (a keyed card's number and "cardCvv", encrypted tracks)
// is held in the message only: nothing here logs.
//
// Built for one request or reply on the gateway worker and dropped with it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomField.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomer.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTokenMethod.h"

namespace trovix {

class GDRLSecureCard : public GDRLProtectedMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(terminalId, setTerminalId)
    GD_FIELD(cardEntryMode, setCardEntryMode)
    GD_MODEL(GDRLCustomer, customer, setCustomer)
    GD_FIELD(merchantReference, setMerchantReference)
    GD_FIELD(cardReference, setCardReference)
    GD_FIELD(permittedTerminals, setPermittedTerminals)
    // GDRLCustomField elements.
    const std::optional<GDJSONArray>& customFields() const { return customFields_; }
    void setCustomFields(std::optional<GDJSONArray> fields) { customFields_ = std::move(fields); }
    GD_MODEL(GDRLTokenMethod, tokenMethod, setTokenMethod)
    GD_FIELD(deviceType, setDeviceType)

private:
    Field terminalId_;
    Field cardEntryMode_;
    std::shared_ptr<GDRLCustomer> customer_;
    Field merchantReference_;
    Field cardReference_;
    Field permittedTerminals_;
    std::optional<GDJSONArray> customFields_;
    std::shared_ptr<GDRLTokenMethod> tokenMethod_;
    Field deviceType_;
};

}  // namespace trovix
