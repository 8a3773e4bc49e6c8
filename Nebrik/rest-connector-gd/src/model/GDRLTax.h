// One tax line of a sale: name and rate in percent (chained with 5 places)
// before the amount and currency of the tax.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAmount.h"

namespace trovix {

class GDRLTax : public GDRLAmount {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(name, setName)
    GD_FIELD(percentage, setPercentage)

private:
    Field name_;
    Field percentage_;
};

}  // namespace trovix
