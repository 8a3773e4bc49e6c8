// Raised by an abstract operation of a base class that an edition must supply:
// the base endpoint's submit, the base gateway response's isApproved and
// getEmvPayload, the base transaction's createReversal.
#pragma once

#include "Trovix/Core/Services/TVXException.h"

namespace trovix {

class MethodNotImplementedException : public TVXException {
public:
    MethodNotImplementedException() : TVXException("MethodNotImplementedException", "") {}
};

}  // namespace trovix
