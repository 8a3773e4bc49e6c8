// The tip of a sale or of a tip adjustment: rate in percent (chained with 4
// places), tip type, then the amount and currency; `type` ("tip" in an
// adjustment) is written but not chained.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAmount.h"

namespace trovix {

class GDRLTip : public GDRLAmount {
public:
    // "percentage" is read only for the tip type "PERCENTAGE".
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(percentage, setPercentage)
    GD_FIELD(tipType, setTipType)
    GD_FIELD(type, setType)

private:
    Field percentage_;
    Field tipType_;
    Field type_;
};

}  // namespace trovix
