// A keyed card to store: the card's face data and its security code.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreOCRSecureCard.h"

namespace trovix {

class CoreKeyedSecureCard : public CoreOCRSecureCard {
public:
    CORE_PROPERTY(Text, cvv, setCvv)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text cvv_{};
};

}  // namespace trovix
