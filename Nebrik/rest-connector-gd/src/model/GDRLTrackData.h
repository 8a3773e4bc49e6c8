// A swiped card: the reader's encrypted track data with its key serial
// number, the brand and name, the fallback flag and reason of a swipe after
// a failed chip read, the reader's serial number and the PIN when one was
// entered. The two flags chain as "true" or "false"; the PIN details stand
// between ksn and serial in the chain. The fallback reason and the PIN
// details are not read back. Card data: copied into the message and nowhere
// else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLPinDetails.h"

namespace trovix {

class GDRLTrackData : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(cardType, setCardType)
    GD_FIELD(cardHolderName, setCardHolderName)
    GD_FIELD(encryptedData, setEncryptedData)
    GD_FIELD(fallback, setFallback)
    GD_FIELD(ksn, setKsn)
    GD_FIELD(contactless, setContactless)
    GD_MODEL(GDRLPinDetails, pinDetails, setPinDetails)
    GD_FIELD(fallbackReason, setFallbackReason)
    GD_FIELD(serial, setSerial)

private:
    Field cardType_;
    Field cardHolderName_;
    Field encryptedData_;
    Field fallback_;
    Field ksn_;
    Field contactless_;
    std::shared_ptr<GDRLPinDetails> pinDetails_;
    Field fallbackReason_;
    Field serial_;
};

}  // namespace trovix
