// A card to store whose number was read from its face (or keyed in): brand,
// card number, name on the card and expiry date.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreOCRSecureCard : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(Text, cardNumber, setCardNumber)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(Text, expiryDate, setExpiryDate)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text cardType_{};
    Text cardNumber_{};
    Text cardHolderName_{};
    Text expiryDate_{};
};

}  // namespace trovix
