/*
 * Converts one gateway settings object into a fresh settings record for the app.
 * getTerminalSettings drives it: the tax and tip lists pass through their converters, four
 * switches are read by name from the feature dictionary, and the currency number is looked up in a
 * fixed table. Nothing is kept between calls, and absent input turns into empty lists, false
 * switches or an empty code instead of an error.
 */
#include "Trovix/Gandrel/TVXGandrelTerminalConfigurationManager.h"

#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Trovix/Core/Components/TVXAmount.h"

#include <array>

namespace trovix {

namespace {

// Index 0 is "no currency"; 1..54 follow the CoreCurrency numbering.
constexpr std::array<const char*, 55> kCurrencies = {
    "",    "AED", "ANG", "ARS", "AUD", "AWG", "BBD", "BDT", "BHD", "BMD", "BRL", "BSD", "CAD", "CHF",
    "CNY", "COP", "CZK", "DKK", "EUR", "GBP", "HKD", "HUF", "ILS", "INR", "ISK", "JMD", "JPY", "KES",
    "KRW", "KWD", "KYD", "LVL", "MAD", "MXN", "MYR", "NOK", "NZD", "OMR", "PAB", "PLN", "QAR", "RON",
    "RUB", "SAR", "SEK", "SGD", "THB", "TRY", "TTD", "TWD", "UAH", "USD", "VEF", "XCD", "ZAR",
};

// A boolean is taken as it stands, and otherwise a numeric reading counts as on when it is not
// zero, so 1 gives true and 0 gives false. A missing dictionary, a missing key or a value with
// neither reading gives false.
bool feature(const std::optional<platform::Dictionary>& features, const char* name) {
    if (!features) return false;
    const platform::Value* v = features->get(name);
    if (!v) return false;
    if (const bool* b = v->ifBool()) return *b;
    if (auto n = v->toDouble()) return *n != 0;
    return false;
}

// The flag is what tells a rate of 8.5 percent from a fixed amount of 8.5; fixed tips therefore
// bypass this helper.
std::shared_ptr<TVXAmount> percentageRate(double value) {
    auto rate = TVXAmount::amountWithDouble(value);
    rate->setIsPercentageType(true);
    return rate;
}

}  // namespace

std::shared_ptr<TVXGandrelTerminalSettings> TVXGandrelTerminalConfigurationManager::getTerminalSettings(
    const CoreSettings& settings) {
    auto out = std::make_shared<TVXGandrelTerminalSettings>();
    out->setTaxRates(taxlineItemArrayFromCoreTaxArray(settings.taxListArray()));
    out->setTipRates(tiplineItemArrayFromCoreTipArray(settings.tipListArray()));
    const auto features = settings.features();
    out->setAllowTax(feature(features, "allowTax"));
    out->setAllowTip(feature(features, "allowTip"));
    out->setAllowKeyedTransactions(feature(features, "allowKeyed"));
    out->setAllowUnreferencedTransactions(feature(features, "allowUnreferenced"));
    out->setCurrency(currencyFromEnum(settings.currency()));
    return out;
}

TVXGandrelTerminalSettings::TaxRates TVXGandrelTerminalConfigurationManager::taxlineItemArrayFromCoreTaxArray(
    const std::shared_ptr<std::vector<std::shared_ptr<CoreTax>>>& taxes) {
    TVXGandrelTerminalSettings::TaxRates out;
    if (!taxes) return out;
    for (const auto& tax : *taxes) {
        if (!tax) continue;
        // A tax without a percentage still yields an item, at rate 0, while a null entry yields
        // none, so positions in the result can differ from those in the input.
        out.push_back(std::make_shared<TVXTaxLineItem>(tax->name(), percentageRate(tax->percentage().value_or(0)),
                                                       TVXSurchargeCalculationMethod::PercentOfSubtotal));
    }
    return out;
}

TVXGandrelTerminalSettings::TipRates TVXGandrelTerminalConfigurationManager::tiplineItemArrayFromCoreTipArray(
    const std::shared_ptr<std::vector<std::shared_ptr<CoreTip>>>& tips) {
    TVXGandrelTerminalSettings::TipRates out;
    if (!tips) return out;
    for (const auto& tip : *tips) {
        if (!tip) continue;
        // Presence decides, not size: a tip with amount 0 and percentage 15 becomes a fixed 0.
        if (const auto amount = tip->amount()) {
            out.push_back(std::make_shared<TVXTipLineItem>(tip->tipType(), TVXAmount::amountWithDouble(*amount),
                                                           TVXSurchargeCalculationMethod::Fixed));
        } else {
            out.push_back(std::make_shared<TVXTipLineItem>(tip->tipType(),
                                                           percentageRate(tip->percentage().value_or(0)),
                                                           TVXSurchargeCalculationMethod::PercentOfSubtotal));
        }
    }
    return out;
}

std::string TVXGandrelTerminalConfigurationManager::currencyFromEnum(int currency) {
    // The check must come before the cast, since a negative number would turn into a huge index.
    // For example 18 gives "EUR", while -1 and 55 give "".
    if (currency < 0 || currency >= static_cast<int>(kCurrencies.size())) return "";
    return kCurrencies[static_cast<std::size_t>(currency)];
}

}  // namespace trovix
