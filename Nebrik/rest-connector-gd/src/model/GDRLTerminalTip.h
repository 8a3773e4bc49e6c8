// One tip choice the terminal offers: a "PERCENTAGE" tip carries a rate,
// any other type a fixed amount; chained as amount (2 places), percentage
// (4 places), tip type, uid. In the settings reply and update.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLTerminalTip : public GDJSONModel {
public:
    // Reads "percentage" for a "PERCENTAGE" tip and "amount" otherwise.
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(amount, setAmount)
    GD_FIELD(tipType, setTipType)
    GD_FIELD(percentage, setPercentage)
    GD_FIELD(uid, setUid)

private:
    Field amount_;
    Field tipType_;
    Field percentage_;
    Field uid_;
};

}  // namespace trovix
