// Address verification of a keyed sale: the card holder's first address
// line and post code, written, read and chained in that order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLAvs : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(address1, setAddress1)
    GD_FIELD(postCode, setPostCode)

private:
    Field address1_;
    Field postCode_;
};

}  // namespace trovix
