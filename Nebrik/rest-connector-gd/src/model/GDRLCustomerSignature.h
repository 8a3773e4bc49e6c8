// The card holder's signature in its text form, as a transaction update
// attaches it; written, read and chained as "signature".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCustomerSignature : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(signature, setSignature)

private:
    Field signature_;
};

}  // namespace trovix
