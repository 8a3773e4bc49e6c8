// A list of tips under "tip", chained in list order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTip.h"

namespace trovix {

class GDRLTips : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    const GDJSONArray& tip() const { return tip_; }
    void setTip(GDJSONArray tip) { tip_ = std::move(tip); }

private:
    GDJSONArray tip_;
};

}  // namespace trovix
