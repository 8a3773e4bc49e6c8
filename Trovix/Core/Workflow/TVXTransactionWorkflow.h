// The object that drives one transaction through its steps while it runs.
// The base holds the transaction and offers cancellation; the reader workflow
// derives from it and stops the reader when cancelled, the keyed workflow
// sends the transaction straight to the endpoint.
//
// While attached (TVXTransaction::transactionWorkflow), workflow and
// transaction hold each other; the edition detaches the workflow when the run
// ends, which ends the pair. Main thread.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>

namespace trovix {

class TVXTransaction;

class TVXTransactionWorkflow : public platform::Object {
public:
    TVXTransactionWorkflow() = default;
    // initWithTransaction:
    explicit TVXTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction)
        : transaction_(std::move(transaction)) {}
    ~TVXTransactionWorkflow() override;

    // Does nothing here; the reader workflow stops the reader.
    virtual void cancelTransaction();

    const std::shared_ptr<TVXTransaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<TVXTransaction> v) { transaction_ = std::move(v); }

private:
    std::shared_ptr<TVXTransaction> transaction_;
};

}  // namespace trovix
