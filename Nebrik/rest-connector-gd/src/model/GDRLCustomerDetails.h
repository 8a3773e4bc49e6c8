// Where the gateway sends a receipt: an e-mail address and a mobile number
// for a text message, written, read and chained in that order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCustomerDetails : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(eMail, setEMail)
    GD_FIELD(mobileNumber, setMobileNumber)

private:
    Field eMail_;
    Field mobileNumber_;
};

}  // namespace trovix
