// The merchant's name and address in the settings reply, texts as they come.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLMerchantDetails : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;

    GD_FIELD(name, setName)
    GD_FIELD(city, setCity)
    GD_FIELD(address1, setAddress1)
    GD_FIELD(address2, setAddress2)
    GD_FIELD(address3, setAddress3)
    GD_FIELD(country, setCountry)
    GD_FIELD(phone, setPhone)

private:
    Field name_;
    Field city_;
    Field address1_;
    Field address2_;
    Field address3_;
    Field country_;
    Field phone_;
};

}  // namespace trovix
