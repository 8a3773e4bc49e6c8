// Raised by a transaction's amount calculation when it has no subtotal.
#pragma once

#include "Trovix/Core/Services/TVXException.h"

namespace trovix {

class SubtotalNotProvidedException : public TVXException {
public:
    SubtotalNotProvidedException() : TVXException("SubtotalNotProvidedException", "Subtotal not provided") {}
};

}  // namespace trovix
