// The gateway's reply to a sale, a refund, a reversal and a transaction
// update: result codes, the authorised amount and currency, the gateway's
// reference and time, the EMV result tags, the terminal's taxes and tips,
// the stored card used and the receipt fields. Read only: never written or
// chained. The key spellings "aVSResponseCode" and "cVVResponseCode" are
// the gateway's. "description" fills both `descriptionCode` and the base's
// `descriptionResponse`.
//
// Values are kept as the reply gives them; the converters of GDRLParserUtil
// decide what a value of an unexpected kind means. `receiptFields` is the
// reply's "receiptFields" object as it came, members read by name with the
// GDRLReceiptFields key constants; it is empty when the key is missing or
// does not hold an object.
//
// Built for one reply on the gateway worker and dropped with it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTag.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLResponse.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTaxes.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTips.h"

namespace trovix {

class GDRLTransactionResponse : public GDRLResponse {
public:
    void deserialize(const platform::Value& json) override;

    GD_FIELD(aVSResponseCode, setAVSResponseCode)
    GD_FIELD(approvalCode, setApprovalCode)
    GD_FIELD(authorizedAmount, setAuthorizedAmount)
    GD_FIELD(cVVResponseCode, setCVVResponseCode)
    GD_FIELD(currency, setCurrency)
    // GDRLEmvTag elements, in the reply's order; empty when the reply has
    // none.
    const GDJSONArray& emvTags() const { return emvTags_; }
    void setEmvTags(GDJSONArray tags) { emvTags_ = std::move(tags); }
    GD_MODEL(GDRLTerminalTaxes, terminalTaxes, setTerminalTaxes)
    GD_MODEL(GDRLTerminalTips, terminalTips, setTerminalTips)
    GD_FIELD(uniqueRef, setUniqueRef)
    GD_FIELD(dateTime, setDateTime)
    GD_FIELD(descriptionCode, setDescriptionCode)
    const platform::Dictionary& receiptFields() const { return receiptFields_; }
    void setReceiptFields(platform::Dictionary fields) { receiptFields_ = std::move(fields); }
    GD_FIELD(secureCardReference, setSecureCardReference)
    GD_FIELD(secureCardMerchantRef, setSecureCardMerchantRef)

private:
    Field aVSResponseCode_;
    Field approvalCode_;
    Field authorizedAmount_;
    Field cVVResponseCode_;
    Field currency_;
    GDJSONArray emvTags_;
    std::shared_ptr<GDRLTerminalTaxes> terminalTaxes_;
    std::shared_ptr<GDRLTerminalTips> terminalTips_;
    Field uniqueRef_;
    Field dateTime_;
    Field descriptionCode_;
    platform::Dictionary receiptFields_;
    Field secureCardReference_;
    Field secureCardMerchantRef_;
};

}  // namespace trovix
