// A sale paid from a wallet: the wallet's payment data.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"

namespace trovix {

class CoreSaleAppleWallet : public CoreSale {
public:
    using CoreSale::CoreSale;

    CORE_PROPERTY(Text, payload, setPayload)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text payload_{};
};

}  // namespace trovix
