// A reversal of an earlier transaction, named by the gateway's `uniqueRef`.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreReversal : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, deviceType, setDeviceType)
    CORE_PROPERTY(Text, uniqueRef, setUniqueRef)
    CORE_PROPERTY(Text, reason, setReason)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text deviceType_{};
    Text uniqueRef_{};
    Text reason_{};
};

}  // namespace trovix
