/*
 * Runs the registration of the three classes on the first call and gives later callers the stored
 * result.
 */
#include "StoreEdition/StoreEditionClasses.h"

#include "StoreEdition/TVXEditionEmvTransaction.h"
#include "StoreEdition/TVXEditionGatewayResponse.h"
#include "StoreEdition/TVXEditionReader.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"

namespace storeedition {

bool StoreEditionClasses::registerStoreClasses() {
    using trovix::TVXKeyedCoding;
    // && stops at the first failure, leaving the classes after it unregistered, and that false is
    // kept for good.
    static const bool registered = TVXKeyedCoding::registerCoding<TVXEditionGatewayResponse>() &&
                                   TVXKeyedCoding::registerCoding<TVXEditionReader>() &&
                                   TVXKeyedCoding::registerArchivedClass<TVXEditionEmvTransaction>();
    return registered;
}

}  // namespace storeedition
