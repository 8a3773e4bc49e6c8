/*
 * Describes the wallet sale by adding its one own property to the table inherited from the general
 * sale.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreSaleAppleWallet::describedClass() {
    using C = CoreSaleAppleWallet;
    // Asking for the parent's table here builds it first if needed.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSaleAppleWallet", NSObjectHelper::kSDKLibrary, &CoreSale::describedClass())
            .property("payload", &C::payload, &C::setPayload)
            .build();
    return table;
}

}  // namespace trovix
