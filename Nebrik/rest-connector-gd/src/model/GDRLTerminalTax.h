// One tax rate the terminal offers: name, rate in percent (chained with 5
// places) and the gateway's identifier. In the settings reply and update.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLTerminalTax : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(name, setName)
    GD_FIELD(percentage, setPercentage)
    GD_FIELD(uid, setUid)

private:
    Field name_;
    Field percentage_;
    Field uid_;
};

}  // namespace trovix
