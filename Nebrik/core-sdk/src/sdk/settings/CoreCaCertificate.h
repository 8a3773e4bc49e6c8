// An EMV certification authority public key for offline card authentication:
// the key, its exponent and the registered application provider identifier.
#pragma once

#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

namespace trovix {

class CoreCaCertificate : public CoreSetting {
public:
    CORE_PROPERTY(Text, certificate, setCertificate)
    CORE_PROPERTY(Text, exponent, setExponent)
    CORE_PROPERTY(Text, rid, setRid)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text certificate_{};
    Text exponent_{};
    Text rid_{};
};

}  // namespace trovix
