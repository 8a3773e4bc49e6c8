// The card and receipt details the gateway returns inside a transaction
// reply when a sale asks for them: holder name, masked number, how the card
// was read (the gateway's number), expiry date, brand and the EMV receipt
// data keyed by tag. A plain record: the transaction reply fills it by
// these keys (kKey... constants); it writes an empty object, reads nothing
// itself and adds nothing to a chain.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLReceiptFields : public GDJSONModel {
public:
    static constexpr const char* kKeyCardHolderName = "cardHolderName";
    static constexpr const char* kKeyMaskedPan = "maskedPan";
    static constexpr const char* kKeyTransactionType = "transactionType";
    static constexpr const char* kKeyExpiryDate = "expiryDate";
    static constexpr const char* kKeyCardType = "cardType";
    static constexpr const char* kKeyEmvTags = "emvTags";

    GD_FIELD(cardHolderName, setCardHolderName)
    GD_FIELD(maskedPan, setMaskedPan)
    GD_FIELD(transactionType, setTransactionType)
    GD_FIELD(expiryDate, setExpiryDate)
    GD_FIELD(cardType, setCardType)
    GD_FIELD(emvTags, setEmvTags)

private:
    Field cardHolderName_;
    Field maskedPan_;
    Field transactionType_;
    Field expiryDate_;
    Field cardType_;
    Field emvTags_;
};

}  // namespace trovix
