/*
 * Describes the reader's final result by name, with no parent table. A record from the factory
 * starts as not approved and not offline, with its texts unset and a null detail, so an unfilled
 * result never reads as an approval.
 */
#include "Trovix/Core/Response/TVXTerminalResponse.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXTerminalResponse::describedClass() {
    using R = TVXTerminalResponse;
    // The detail is held by shared pointer to the message type, so it can also carry a derived
    // error record without slicing it.
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TVXTerminalResponse", NSObjectHelper::kSDKLibrary, nullptr)
            .property("approved", &R::approved, &R::setApproved)
            .property("isOffline", &R::isOffline, &R::setIsOffline)
            .property("batchData", &R::batchData, &R::setBatchData)
            .property("batchDataKsn", &R::batchDataKsn, &R::setBatchDataKsn)
            .property("cryptogram", &R::cryptogram, &R::setCryptogram)
            .property("status", &R::status, &R::setStatus)
            .property("detail", &R::detail, &R::setDetail)
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace trovix
