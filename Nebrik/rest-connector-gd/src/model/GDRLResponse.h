// Base of the gateway's reply messages: the result code and its text. Read
// only; never written or hashed.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLResponse : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;

    GD_FIELD(code, setCode)
    GD_FIELD(descriptionResponse, setDescriptionResponse)

private:
    Field code_;
    Field descriptionResponse_;
};

}  // namespace trovix
