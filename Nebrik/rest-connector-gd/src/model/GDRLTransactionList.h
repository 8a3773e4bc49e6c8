// The gateway's reply to a transaction list request: the transactions of
// the page, in the reply's order, the total count (0 when absent or not a
// number; the gateway spells the key "totalCoumt") and the gateway's
// summary line. The list operation hands a filled list to
// CoreTransactions::deserialize. Derives from the signed request base but
// reads none of its keys; never written or chained.
//
// Read-only once filled; built and read on the gateway worker.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionSummary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trovix {

class GDRLTransactionList : public GDRLProtectedMethod {
public:
    using Summaries = std::vector<std::shared_ptr<GDRLTransactionSummary>>;

    // A new list, one summary per element of the "transactionSummary" array
    // (none when it is missing or not an array); a whole-number
    // "totalCoumt" (a decimal one truncated); "totalSummary" as it came.
    void deserialize(const platform::Value& json) override;

    const Summaries& transactionSummary() const { return transactionSummary_; }
    void setTransactionSummary(Summaries v) { transactionSummary_ = std::move(v); }
    std::int64_t totalCoumt() const { return totalCoumt_; }
    void setTotalCoumt(std::int64_t v) { totalCoumt_ = v; }
    GD_FIELD(totalSummary, setTotalSummary)

private:
    Summaries transactionSummary_;
    std::int64_t totalCoumt_ = 0;
    Field totalSummary_;
};

}  // namespace trovix
