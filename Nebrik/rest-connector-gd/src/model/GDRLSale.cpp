/*
 * Reads, writes and chains a sale, with nested models for card, taxes and tip and a list of custom
 * fields. The base class adds the general payment data: its keys come first in the JSON, its chain
 * last in the signature. Since the base call ends in the signing step, a new signed field has to
 * be appended before it in calcHash and also written in serialize.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLSale.h"

namespace trovix {

void GDRLSale::deserialize(const platform::Value& json) {
    orderId_ = readKey(json, "orderId");
    deviceType_ = readKey(json, "deviceType");
    debitAccountType_ = readKey(json, "debitAccountType");
    paymentMethod_ = readModel<GDRLPaymentMethod>(json, "paymentMethod");
    taxes_ = readModel<Taxes>(json, "taxes");
    tip_ = readModel<GDRLTip>(json, "tip");
    merchantReference_ = readKey(json, "secureCardRefrence");
    permittedTerminals_ = readKey(json, "permittedTerminals");
    requestType_ = readKey(json, "requestType");
    customFields_.reset();
    // The list sits one level down, as "customField" inside "customFields". An outer object
    // without the inner key gives an empty list, while a missing outer key leaves the list absent.
    if (auto fields = readKey(json, "customFields")) {
        customFields_.emplace();
        if (auto list = readKey(*fields, "customField")) {
            customFields_->deserialize(*list, GDJSONArray::classOf<GDRLCustomField>());
        }
    }
    GDRLTransaction::deserialize(json);
}

platform::Dictionary& GDRLSale::serialize() {
    platform::Dictionary& root = GDRLTransaction::serialize();
    writeKey("orderId", orderId_);
    writeKey("deviceType", deviceType_);
    writeModel("paymentMethod", paymentMethod_.get());
    writeModel("taxes", taxes_.get());
    writeModel("tip", tip_.get());
    writeKey("receiptDetailsRequired", receiptDetailsRequired());
    writeKey("transactionType", transactionType_);
    writeKey("debitAccountType", debitAccountType_);
    writeKey("requestType", requestType_);
    writeKey("merchantReference", merchantReference_);
    writeKey("permittedTerminals", permittedTerminals_);
    // Rebuilds the nested form that deserialize expects. The wrapper is set on root directly,
    // since it is neither a plain field nor a model.
    if (customFields_) {
        platform::Dictionary fields;
        fields.set("customField", platform::Value(customFields_->serialize()));
        root.set("customFields", platform::Value(std::move(fields)));
    }
    writeKey("cardEntryMode", cardEntryMode_);
    return root;
}

std::optional<std::string> GDRLSale::calcHash() {
    appendStringToHash(cardEntryMode_);
    appendStringToHash(deviceType_);
    appendStringToHash(orderId_);
    appendModelToHash(paymentMethod_.get());
    appendStringToHash(requestType_);
    appendModelToHash(taxes_.get());
    appendModelToHash(tip_.get());
    appendStringToHash(transactionType_);
    appendStringToHash(cardHolderName_);
    appendStringToHash(maskedPan_);
    appendStringToHash(debitAccountType_);
    appendStringToHash(merchantReference_);
    appendStringToHash(permittedTerminals_);
    // An absent list is skipped; otherwise its elements are chained in list order, so reordering
    // custom fields changes the signature.
    if (customFields_) appendArrayToHash(&customFields_->elements());
    return GDRLTransaction::calcHash();
}

}  // namespace trovix
