/*
 * Unpacks a payment reply into fields, leaving the common part to GDRLResponse. Single values are
 * stored as read. The tags, taxes, tips and receipt fields are first replaced by empty ones, so
 * nothing from an earlier read shows through when a key is missing.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionResponse.h"

namespace trovix {

void GDRLTransactionResponse::deserialize(const platform::Value& json) {
    aVSResponseCode_ = readKey(json, "aVSResponseCode");
    approvalCode_ = readKey(json, "approvalCode");
    authorizedAmount_ = readKey(json, "authorizedAmount");
    cVVResponseCode_ = readKey(json, "cVVResponseCode");
    currency_ = readKey(json, "currency");
    dateTime_ = readKey(json, "dateTime");
    descriptionCode_ = readKey(json, "description");
    secureCardReference_ = readKey(json, "secureCardReference");
    secureCardMerchantRef_ = readKey(json, "secureCardMerchantRef");

    emvTags_ = GDJSONArray();
    if (const auto tags = readKey(json, "emvTags")) emvTags_.deserialize(*tags, GDJSONArray::classOf<GDRLEmvTag>());

    // A new object per read: the pointer is non-null afterwards even without the key, and a holder
    // of the previous object does not see it change. The tips below work the same way.
    terminalTaxes_ = std::make_shared<GDRLTerminalTaxes>();
    if (const auto taxes = readKey(json, "terminalTaxes")) terminalTaxes_->deserialize(*taxes);
    terminalTips_ = std::make_shared<GDRLTerminalTips>();
    if (const auto tips = readKey(json, "terminalTips")) terminalTips_->deserialize(*tips);

    uniqueRef_ = readKey(json, "uniqueRef");

    receiptFields_ = platform::Dictionary();
    if (const auto receipt = readKey(json, "receiptFields")) {
        // `object` belongs to the local `receipt`, so the dictionary is assigned to the member and
        // the pointer is not kept.
        if (const auto* object = receipt->ifDictionary()) receiptFields_ = *object;
    }
    GDRLResponse::deserialize(json);
}

}  // namespace trovix
