// A merchant-defined field of a payment or stored card: name, then value.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCustomField : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(name, setName)
    GD_FIELD(value, setValue)

private:
    Field name_;
    Field value_;
};

}  // namespace trovix
