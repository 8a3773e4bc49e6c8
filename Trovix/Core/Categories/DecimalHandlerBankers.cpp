/*
 * Builds the rounding handlers; the amount handler goes through the tax one, so both share the
 * same flags.
 */
#include "Trovix/Core/Categories/DecimalHandlerBankers.h"

namespace trovix {

platform::DecimalHandler bankersHandlerForAmount() { return bankersHandlerForTax(2); }

platform::DecimalHandler bankersHandlerForTax(int places) {
    return platform::DecimalHandler(platform::DecimalRoundingMode::Bankers, places, false, false, false, false);
}

}  // namespace trovix
