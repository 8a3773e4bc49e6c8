// The signed message behind a transaction list request. It is never sent:
// its digest, algorithm and date-time go into the list request's query.
// Fields as the list operation fills them from the filter: order id, start
// and end date (unchanged), the open- and closed-batch flags, results per
// page and the page. Written as the signing keys, then "orderId",
// "startDate", "endDate", "isOpenBatch", "isClosedBatch", "count", "page";
// chained in the alphabetical order of the keys (count, endDate,
// isClosedBatch, isOpenBatch, orderId, page, startDate), then the signing
// step.
//
// Built for one request on the gateway worker and dropped with it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"

namespace trovix {

class GDRLTransactionListRequest : public GDRLProtectedMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    // isOpenBatch for state 0 or 2, isClosedBatch for 1 or 2; both false
    // for any other state.
    void setBatchState(int state);

    GD_FIELD(orderId, setOrderId)
    GD_FIELD(startDate, setStartDate)
    GD_FIELD(endDate, setEndDate)
    GD_FIELD(isOpenBatch, setIsOpenBatch)
    GD_FIELD(isClosedBatch, setIsClosedBatch)
    GD_FIELD(count, setCount)
    GD_FIELD(page, setPage)

private:
    Field orderId_;
    Field startDate_;
    Field endDate_;
    Field isOpenBatch_;
    Field isClosedBatch_;
    Field count_;
    Field page_;
};

}  // namespace trovix
