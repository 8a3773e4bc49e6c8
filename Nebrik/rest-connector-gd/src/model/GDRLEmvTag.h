// One EMV tag: tag number in decimal (chained with 0 places), description,
// hex tag and value. In settings replies, payment records and transaction
// replies. A null (or any non-object) element reads as a tag with all four
// fields unset.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLEmvTag : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(decimal, setDecimal)
    GD_FIELD(_description, setDescription)
    GD_FIELD(hex, setHex)
    GD_FIELD(value, setValue)

private:
    Field decimal_;
    Field _description_;
    Field hex_;
    Field value_;
};

}  // namespace trovix
