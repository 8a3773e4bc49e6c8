// Stripe data read without contact: a swiped card's record with the further
// EMV tags of the read under "additionalTags", chained before the track's
// own values.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLTrackData.h"

namespace trovix {

class GDRLTrackDataContactless : public GDRLTrackData {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(additionalTags, setAdditionalTags)

private:
    Field additionalTags_;
};

}  // namespace trovix
