// A money value on the wire: "amount" as decimal text in the currency's
// main unit and "currency" as the ISO 4217 letter code; chained as the
// value in minor units (places from the currency table, 0 for a code it
// does not hold), then the code.
//
// For a code in the table the text is written from that same integer of
// minor units, so the value sent is the value signed (0.125 USD goes as
// "0.13" and chains 13); three places for BHD, KWD and OMR, two for all
// others (JPY too). Codes outside the table keep the plain two-place text
// of the binary value.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLAmount : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    // The minor units of a letter code in the currency table; nothing for
    // a code it does not hold (lower case, unknown, unset, not a text).
    static std::optional<int> minorUnitsOfCode(const Field& currency);
    // The "amount" text that `serialize` writes for a value and a code.
    static std::string amountText(const Field& amount, const Field& currency);

    GD_FIELD(amount, setAmount)
    GD_FIELD(currency, setCurrency)

private:
    Field amount_;
    Field currency_;
};

}  // namespace trovix
