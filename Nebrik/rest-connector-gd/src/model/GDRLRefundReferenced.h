// A refund of an earlier transaction, named by the gateway's reference.
// Chained as uniqueRef, reason, "REFERENCED".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLRefundBaseMethod.h"

namespace trovix {

class GDRLRefundReferenced : public GDRLRefundBaseMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(uniqueRef, setUniqueRef)

private:
    Field uniqueRef_;
};

}  // namespace trovix
