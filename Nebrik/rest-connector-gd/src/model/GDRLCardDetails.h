// A card's details: holder name, number, brand and expiry date as entered,
// written, read and chained in that order. Also the card record of refunds
// and transaction lists. Card data: copied into the message and nowhere
// else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCardDetails : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    // The card number masked with "####********####".
    virtual void maskData();
    // Replaces the card number by the mask walked over it: '*' gives '*',
    // '#' the number's character at the position, both advancing the
    // position; other mask characters give nothing. Characters are UTF-8
    // code points. Positions past the number's end give nothing. A card
    // number that is not a text is dropped; an unset one stays unset.
    void maskCardNumber(const std::string& mask);

    GD_FIELD(cardHolderName, setCardHolderName)
    GD_FIELD(cardNumber, setCardNumber)
    GD_FIELD(cardType, setCardType)
    GD_FIELD(expiryDate, setExpiryDate)

private:
    Field cardHolderName_;
    Field cardNumber_;
    Field cardType_;
    Field expiryDate_;
};

}  // namespace trovix
