// Money as the app shows it: the amount in its currency's minor units and
// the currency's code ("10.00 USD", "1000 JPY", "1.250 KWD"). The SDK's
// amounts print their plain decimal ("10", "9.5"); a till never does. Pure
// functions; any thread.
#pragma once

#include "Trovix/Core/Components/TVXAmount.h"

#include <memory>
#include <optional>
#include <string>

namespace hostapp {

// Digits after the decimal point of an ISO 4217 code: 0, 2 or 3 (2 for a
// code the app does not know).
int minorUnitsOf(const std::string& currency);

// "10.00 USD"; "-" for a missing or not-a-number amount; the amount alone
// when there is no currency.
std::string money(const std::shared_ptr<const trovix::TVXAmount>& amount, const std::optional<std::string>& currency);

}  // namespace hostapp
