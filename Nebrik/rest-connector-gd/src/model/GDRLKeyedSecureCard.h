// A keyed card to store: the card details and the security code under
// "cardCvv", chained before the details. Card data: copied into the message
// and nowhere else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLCardDetails.h"

namespace trovix {

class GDRLKeyedSecureCard : public GDRLCardDetails {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    // As GDRLKeyedCard's: the code masked to "***" or "****", then the number.
    void maskData() override;

    GD_FIELD(cvv, setCvv)

private:
    Field cvv_;
};

}  // namespace trovix
