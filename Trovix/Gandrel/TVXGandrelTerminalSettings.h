// The gateway terminal's settings as the host app reads them after an
// authentication: tax and tip rates as line items, four feature switches and
// the terminal's currency as an ISO 4217 alphabetic code ("" when the
// gateway gave none). A plain record made by
// TVXGandrelTerminalConfigurationManager and kept by the endpoint; main thread.
#pragma once

#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"

#include <memory>
#include <string>
#include <vector>

namespace trovix {

class TVXGandrelTerminalSettings {
public:
    using TaxRates = std::vector<std::shared_ptr<TVXTaxLineItem>>;
    using TipRates = std::vector<std::shared_ptr<TVXTipLineItem>>;

    const TaxRates& taxRates() const { return taxRates_; }
    void setTaxRates(TaxRates v) { taxRates_ = std::move(v); }
    const TipRates& tipRates() const { return tipRates_; }
    void setTipRates(TipRates v) { tipRates_ = std::move(v); }
    bool allowUnreferencedTransactions() const { return allowUnreferencedTransactions_; }
    void setAllowUnreferencedTransactions(bool v) { allowUnreferencedTransactions_ = v; }
    bool allowTax() const { return allowTax_; }
    void setAllowTax(bool v) { allowTax_ = v; }
    bool allowTip() const { return allowTip_; }
    void setAllowTip(bool v) { allowTip_ = v; }
    bool allowKeyedTransactions() const { return allowKeyedTransactions_; }
    void setAllowKeyedTransactions(bool v) { allowKeyedTransactions_ = v; }
    const std::string& currency() const { return currency_; }
    void setCurrency(std::string v) { currency_ = std::move(v); }

private:
    TaxRates taxRates_;
    TipRates tipRates_;
    bool allowUnreferencedTransactions_ = false;
    bool allowTax_ = false;
    bool allowTip_ = false;
    bool allowKeyedTransactions_ = false;
    std::string currency_;
};

}  // namespace trovix
