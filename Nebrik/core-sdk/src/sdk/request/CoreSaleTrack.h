// A sale of a swiped card: the key serial number and the reader's encrypted
// track data as hex.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"

namespace trovix {

class CoreSaleTrack : public CoreSale {
public:
    using CoreSale::CoreSale;

    // `cardType` = CoreUtil's cardTypeBasedOnBin of it.
    void setCardTypeBasedOnBin(const std::string& bin);

    CORE_PROPERTY(Text, ksn, setKsn)
    CORE_PROPERTY(Text, encryptedTrackData, setEncryptedTrackData)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text ksn_{};
    Text encryptedTrackData_{};
};

}  // namespace trovix
