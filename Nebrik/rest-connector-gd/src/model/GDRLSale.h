// The body of a "payment/sale" request: the signed payment base with the
// order id, the card part, taxes and tip, the reader's device type, the
// sale's type fields and, for a sale that carries a stored card, its
// merchant reference, permitted terminals, custom fields and entry mode.
// Built by GDRLParserUtil::parseCoreSale, its card part by the payment
// builders; signed once (calcHash) and then written.
//
// Chain: cardEntryMode, deviceType, orderId, the payment method's chain,
// requestType, the taxes', the tip's, transactionType, cardHolderName,
// maskedPan, debitAccountType, merchantReference, permittedTerminals, each
// custom field's chain, then the base's (account, amount, autoReady,
// customer, signing). receiptDetailsRequired is written but not chained.
//
// The address-verification record of a keyed sale (`avs`) stays on the
// object only: the message has no key for it, so it is neither written nor
// chained, and what is signed is what is sent. `maskedPan` and
// `cardHolderName` are chained when set but never written.
//
// Reading (no gateway reply is read through it) takes the merchant
// reference from "secureCardRefrence", as the gateway spells it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLAvs.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomField.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLPaymentMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTip.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransaction.h"
#include "Nebrik/rest-connector-gd/src/model/Taxes.h"

namespace trovix {

class GDRLSale : public GDRLTransaction {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLAvs, avs, setAvs)
    GD_FIELD(orderId, setOrderId)
    GD_MODEL(GDRLPaymentMethod, paymentMethod, setPaymentMethod)
    GD_MODEL(Taxes, taxes, setTaxes)
    GD_MODEL(GDRLTip, tip, setTip)
    GD_FIELD(deviceType, setDeviceType)
    GD_FIELD(maskedPan, setMaskedPan)
    GD_FIELD(cardHolderName, setCardHolderName)
    GD_FIELD(transactionType, setTransactionType)
    GD_FIELD(debitAccountType, setDebitAccountType)
    GD_FIELD(merchantReference, setMerchantReference)
    GD_FIELD(cardEntryMode, setCardEntryMode)
    GD_FIELD(permittedTerminals, setPermittedTerminals)
    // GDRLCustomField elements; written only when the list exists (an empty
    // one as "customFields": {"customField": []}).
    const std::optional<GDJSONArray>& customFields() const { return customFields_; }
    void setCustomFields(std::optional<GDJSONArray> fields) { customFields_ = std::move(fields); }
    GD_FIELD(requestType, setRequestType)

private:
    std::shared_ptr<GDRLAvs> avs_;
    Field orderId_;
    std::shared_ptr<GDRLPaymentMethod> paymentMethod_;
    std::shared_ptr<Taxes> taxes_;
    std::shared_ptr<GDRLTip> tip_;
    Field deviceType_;
    Field maskedPan_;
    Field cardHolderName_;
    Field transactionType_;
    Field debitAccountType_;
    Field merchantReference_;
    Field cardEntryMode_;
    Field permittedTerminals_;
    std::optional<GDJSONArray> customFields_;
    Field requestType_;
};

}  // namespace trovix
