/*
 * Lists the chip transaction's own five properties by name and links them to the swipe
 * transaction's table, so that code working by key reaches the EMV fields and the inherited ones
 * alike.
 */
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXEmvTransaction::describedClass() {
    using E = TVXEmvTransaction;
    // Built on the first call and then shared. The parent's table is finished first, so it also
    // outlives this one.
    static const platform::ClassDescription table =
        platform::PropertyTable<E>("TVXEmvTransaction", NSObjectHelper::kSDKLibrary,
                                   &TVXSwipeTransaction::describedClass())
            .property("terminalResponse", &E::terminalResponse, &E::setTerminalResponse)
            .property("onlineTransactionEmvPayload", &E::onlineTransactionEmvPayload,
                      &E::setOnlineTransactionEmvPayload)
            .property("offlineTransactionEmvPayload", &E::offlineTransactionEmvPayload,
                      &E::setOfflineTransactionEmvPayload)
            .property("selectedApplication", &E::selectedApplication, &E::setSelectedApplication)
            .property("applications", &E::applications, &E::setApplications)
            .factory([] { return std::make_shared<E>(); })
            .build();
    return table;
}

}  // namespace trovix
