// The SDK's two rounding behaviours for decimal numbers: half-to-even
// ("banker's rounding") to a number of places, never raising. With raising off
// an overflow or a division by zero gives not-a-number instead of an error.
// Pure functions; any thread.
#pragma once

#include "Platform/Records/DecimalHandler.h"

namespace trovix {

// Half-to-even to 2 places: every money amount.
platform::DecimalHandler bankersHandlerForAmount();

// Half-to-even to `places` places: tax and surcharge factors.
platform::DecimalHandler bankersHandlerForTax(int places);

}  // namespace trovix
