// EmvDevice3_LegacyControllers: the interface through which the current
// protocol controller hands a request to the controller of an old-firmware
// reader (API-core format 1 for the ZodIdiza0 controller, 3 for the ZodeRer0
// controller). The process's implementation
// (EmvDevice3_OldProtocl_LegacyControllers) is registered when the protocol
// controller is made; while none is registered
// (`EmvDevice3_MainController::setLegacyControllers`) an app's forwarded
// request ends with the not-available error (60), a switch records the
// protocol only and a ZodeRer update command is logged and dropped.
//
// Called on the requesting thread (normally the main thread).
#pragma once

#include "Platform/Records/Value.h"

#include <string>

namespace trovix {

class EmvDevice3_LegacyControllers {
public:
    virtual ~EmvDevice3_LegacyControllers() = default;
    // One legacy operation by its name ("setAmount:", "checkCard:", ...) with
    // its input (null when it takes none). Answers the operation's boolean
    // result, false where it has none.
    virtual bool perform(int apiCoreFormat, const std::string& operation, const platform::Value& input) = 0;
};

}  // namespace trovix
