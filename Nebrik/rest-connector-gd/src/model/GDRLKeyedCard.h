// A keyed card in clear: the card details and the security code under
// "cvv", chained before the details. Card data: copied into the message and
// nowhere else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLCardDetails.h"

namespace trovix {

class GDRLKeyedCard : public GDRLCardDetails {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    // The security code becomes "***" when it is 3 characters long, else
    // "****" (an unset one too); then the number is masked as the base
    // masks it.
    void maskData() override;

    GD_FIELD(cvv, setCvv)

private:
    Field cvv_;
};

}  // namespace trovix
