// The kind of a refund and its details: exactly one of "referenced" and
// "unreferenced" is set by the converters. Chained as the referenced part's
// chain, then the unreferenced part's. Reading takes "referenced" when the
// object has it and only otherwise "unreferenced".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLRefundReferenced.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLRefundUnreferenced.h"

namespace trovix {

class GDRLRefundMethod : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLRefundReferenced, refundReferenced, setRefundReferenced)
    GD_MODEL(GDRLRefundUnreferenced, refundUnreferenced, setRefundUnreferenced)

private:
    std::shared_ptr<GDRLRefundReferenced> refundReferenced_;
    std::shared_ptr<GDRLRefundUnreferenced> refundUnreferenced_;
};

}  // namespace trovix
