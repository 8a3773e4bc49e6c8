/*
 * Builds the property table that puts hostReference on top of the properties described by the base
 * response.
 */
#include "StoreEdition/TVXEditionGatewayResponse.h"

#include "Platform/Records/PropertyTable.h"
#include "StoreEdition/StoreEditionClasses.h"

namespace storeedition {

const platform::ClassDescription& TVXEditionGatewayResponse::describedClass() {
    using R = TVXEditionGatewayResponse;
    // The parent's table is fetched while this one is built, on the first call; later calls share
    // the result.
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TVXEditionGatewayResponse", StoreEditionClasses::kLibrary,
                                   &trovix::TVXGatewayResponse::describedClass())
            .property("hostReference", &R::hostReference, &R::setHostReference)
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace storeedition
