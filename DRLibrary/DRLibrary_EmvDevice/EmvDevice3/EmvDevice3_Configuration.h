// EmvDevice3_Configuration: the driver's integrated-version answers, which
// carry nothing of their own (the device facade answers its own versions).
// Class operations only; any thread.
#pragma once

#include "Platform/Records/Value.h"

namespace trovix {

class EmvDevice3_Configuration {
public:
    EmvDevice3_Configuration() = delete;
    // A new empty record each.
    static platform::Dictionary getIntegratedApiVersion();
    static platform::Dictionary getIntegratedApiBuildNumber();
};

}  // namespace trovix
