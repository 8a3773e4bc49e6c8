// An EMV application the terminal accepts: how its AID is matched, the card
// brand, the AID and the application version.
#pragma once

#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

namespace trovix {

class CoreApplication : public CoreSetting {
public:
    CORE_PROPERTY(IntegerNumber, applicationMatchType, setApplicationMatchType)
    CORE_PROPERTY(Text, card, setCard)
    CORE_PROPERTY(Text, identifier, setIdentifier)
    CORE_PROPERTY(Text, version, setVersion)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    IntegerNumber applicationMatchType_{};
    Text card_{};
    Text identifier_{};
    Text version_{};
};

}  // namespace trovix
