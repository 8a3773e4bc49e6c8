// The terminal's currencies under "currency" (ISO 4217 letter codes, the
// first being the terminal's currency), kept as they come.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCurrencies : public GDJSONModel {
public:
    // Reads the elements of a "currency" array; anything else gives an
    // empty list.
    void deserialize(const platform::Value& json) override;

    const platform::Array& currency() const { return currency_; }
    void setCurrency(platform::Array currency) { currency_ = std::move(currency); }

private:
    platform::Array currency_;
};

}  // namespace trovix
