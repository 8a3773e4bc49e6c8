/*
 * Describes the filter of a transaction list request, pairing each criterion's name with its
 * accessors.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTransactionFilter::describedClass() {
    using C = CoreTransactionFilter;
    // `state` is a plain int that starts at 0, so a filter on which it was never set asks for open
    // batches only, not for both kinds.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTransactionFilter", NSObjectHelper::kSDKLibrary, nullptr)
            .property("resultsPerPage", &C::resultsPerPage, &C::setResultsPerPage)
            .property("state", &C::state, &C::setState)
            .property("startDate", &C::startDate, &C::setStartDate)
            .property("endDate", &C::endDate, &C::setEndDate)
            .property("orderId", &C::orderId, &C::setOrderId)
            .build();
    return table;
}

}  // namespace trovix
