// A wallet payment: the wallet's payment payload as it came, under
// "payload". Card data: copied into the message and nowhere else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLAppleWallet : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(payload, setPayload)

private:
    Field payload_;
};

}  // namespace trovix
