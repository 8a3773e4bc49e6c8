// A PIN block encrypted under DUKPT by the reader, with the key serial
// number of that encryption; written, read and chained as pin, then pinKsn.
// Card data: copied into the message and nowhere else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLDukptPinDetails : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(pin, setPin)
    GD_FIELD(pinKsn, setPinKsn)

private:
    Field pin_;
    Field pinKsn_;
};

}  // namespace trovix
