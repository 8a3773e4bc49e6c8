// The gateway's answer to a refund or an unreferenced refund.
#pragma once

#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"

namespace trovix {

class CoreRefundResponse : public CoreResponse {
public:
    // The card keys, then the base keys.
    static platform::Dictionary getAsJsonObject(const CoreRefundResponse& response);

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
