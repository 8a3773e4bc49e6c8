// Offered for operations that only a phone build offers; the SDK itself never
// raises it.
#pragma once

#include "Trovix/Core/Services/TVXException.h"

namespace trovix {

class MethodOnlyValidForiOSException : public TVXException {
public:
    MethodOnlyValidForiOSException() : TVXException("MethodOnlyValidForiOSException", "Method only available for iOS") {}
};

}  // namespace trovix
