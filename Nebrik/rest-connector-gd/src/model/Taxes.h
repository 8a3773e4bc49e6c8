// The tax lines of a sale under "tax", chained in list order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTax.h"

namespace trovix {

class Taxes : public GDJSONModel {
public:
    // Starts a new list. Given a reference to a GDRLTax (the sale
    // conversion's one tax), that object becomes the only line, a JSON null
    // name turned into the text "null"; given a JSON object, its "tax"
    // array is read (anything else leaves the list empty).
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    const GDJSONArray& tax() const { return tax_; }
    void setTax(GDJSONArray tax) { tax_ = std::move(tax); }

private:
    GDJSONArray tax_;
};

}  // namespace trovix
