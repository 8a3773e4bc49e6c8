// A card to store that was swiped: brand, the reader's encrypted track data,
// the name on the card and the key serial number of the encryption.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreTrackSecureCard : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(Text, encryptedData, setEncryptedData)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(Text, ksn, setKsn)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text cardType_{};
    Text encryptedData_{};
    Text cardHolderName_{};
    Text ksn_{};
};

}  // namespace trovix
