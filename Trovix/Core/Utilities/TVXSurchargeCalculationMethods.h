// TVXSurchargeCalculationMethod: how a surcharge line item gets its amount from its rate: "None" and "Fixed"
// take the rate as the amount, the two percentage methods take a share of a base.
// Its names are display texts. TVXSurchargeCalculationMethods holds its name
// table and the two look-ups. Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXSurchargeCalculationMethod : std::uint64_t {
    None = 0,
    Fixed = 1,
    PercentOfSubtotal = 2,
    PercentOfTotal = 3,
};

class TVXSurchargeCalculationMethods : public TVXNameTableLookups<TVXSurchargeCalculationMethods, TVXSurchargeCalculationMethod> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& surchargeCalculationMethods();

private:
    friend TVXNameTableLookups<TVXSurchargeCalculationMethods, TVXSurchargeCalculationMethod>;
    static const TVXNameTable<TVXSurchargeCalculationMethod>& names();
};

}  // namespace trovix
