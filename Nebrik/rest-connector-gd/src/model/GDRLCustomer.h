// The customer of a payment: contact details and the captured signature in
// its text form, written, read and chained in the order of the fields.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCustomer : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(city, setCity)
    GD_FIELD(country, setCountry)
    GD_FIELD(eMail, setEMail)
    GD_FIELD(ipAddress, setIpAddress)
    GD_FIELD(mobileNumber, setMobileNumber)
    GD_FIELD(region, setRegion)
    GD_FIELD(signature, setSignature)

private:
    Field city_;
    Field country_;
    Field eMail_;
    Field ipAddress_;
    Field mobileNumber_;
    Field region_;
    Field signature_;
};

}  // namespace trovix
