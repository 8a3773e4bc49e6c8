/*
 * Registers four response and tag classes with the keyed coder's class table and reports whether
 * all were accepted.
 */
#include "Nebrik/core-sdk/src/sdk/GatewaySdkClasses.h"

#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"

namespace trovix {

bool registerGatewaySdkClasses() {
    // The lambda runs on the first call; a concurrent caller waits for it, and later calls return
    // the stored result, so a refusal is not retried.
    static const bool registered = [] {
        using C = TVXKeyedCoding;
        // Every registration runs, so one refusal leaves the others in the table.
        const bool results[] = {C::registerCoding<CoreResponse>(), C::registerCoding<CoreSaleResponse>(),
                                C::registerCoding<CoreRefundResponse>(), C::registerCoding<CoreEmvTag>()};
        for (bool ok : results) {
            if (!ok) return false;
        }
        return true;
    }();
    return registered;
}

}  // namespace trovix
