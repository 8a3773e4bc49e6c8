// Raised by operations that only a desktop build offers, such as connecting a
// USB card reader.
#pragma once

#include "Trovix/Core/Services/TVXException.h"

namespace trovix {

class MethodOnlyValidForMacOSException : public TVXException {
public:
    MethodOnlyValidForMacOSException() : TVXException("MethodOnlyValidForMacOSException", "Method only available for MacOS") {}
};

}  // namespace trovix
