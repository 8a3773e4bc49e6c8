// A chip read as one hex TLV text, with the card brand, the key serial
// number of the reader's encryption, the tap flag and the reader's serial
// number. Chained as cardType, contactless, ksn, serial, tlvString.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLEmvTlv : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(cardType, setCardType)
    GD_FIELD(tlvString, setTlvString)
    GD_FIELD(ksn, setKsn)
    GD_FIELD(contactless, setContactless)
    GD_FIELD(serial, setSerial)

private:
    Field cardType_;
    Field tlvString_;
    Field ksn_;
    Field contactless_;
    Field serial_;
};

}  // namespace trovix
