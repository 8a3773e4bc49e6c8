// A keyed card encrypted by the reader and sent like a track: brand, name,
// the reader's encrypted data with its key serial number and the reader's
// serial number. The PIN details, when set, stand between ksn and serial in
// the chain. Card data: copied into the message and nowhere else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLPinDetails.h"

namespace trovix {

class GDRLKeyedAsTrackData : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(cardHolderName, setCardHolderName)
    GD_FIELD(cardType, setCardType)
    GD_FIELD(encryptedData, setEncryptedData)
    GD_FIELD(firstDigitOfPan, setFirstDigitOfPan)
    GD_FIELD(ksn, setKsn)
    GD_MODEL(GDRLPinDetails, pinDetails, setPinDetails)
    GD_FIELD(serial, setSerial)

private:
    Field cardHolderName_;
    Field cardType_;
    Field encryptedData_;
    Field firstDigitOfPan_;
    Field ksn_;
    std::shared_ptr<GDRLPinDetails> pinDetails_;
    Field serial_;
};

}  // namespace trovix
