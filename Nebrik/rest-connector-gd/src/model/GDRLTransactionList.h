// The gateway's reply to a transaction list request: the transactions of
// the page, in the reply's order. The list operation hands a filled list to
// CoreTransactions::deserialize.
//
// Read-only once filled; built and read on the gateway worker.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionSummary.h"

#include <memory>
#include <vector>

namespace trovix {

class GDRLTransactionList : public platform::Object {
public:
    using Summaries = std::vector<std::shared_ptr<GDRLTransactionSummary>>;

    const Summaries& transactionSummary() const { return transactionSummary_; }
    void setTransactionSummary(Summaries v) { transactionSummary_ = std::move(v); }

private:
    Summaries transactionSummary_;
};

}  // namespace trovix
