// The PIN entered with a card payment: its DUKPT-encrypted block under
// "dukptPinDetails".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLDukptPinDetails.h"

namespace trovix {

class GDRLPinDetails : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLDukptPinDetails, dukptPinDetails, setDukptPinDetails)

private:
    std::shared_ptr<GDRLDukptPinDetails> dukptPinDetails_;
};

}  // namespace trovix
