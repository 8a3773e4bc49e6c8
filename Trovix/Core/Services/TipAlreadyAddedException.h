// Offered to editions and host apps for a tip given twice; the SDK itself
// never raises it.
#pragma once

#include "Trovix/Core/Services/TVXException.h"

namespace trovix {

class TipAlreadyAddedException : public TVXException {
public:
    TipAlreadyAddedException() : TVXException("TipAlreadyAddedException", "") {}
};

}  // namespace trovix
