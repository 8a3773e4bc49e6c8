// The workflow of a keyed (card-not-present) transaction: it sends the
// transaction straight to the endpoint of the terminal that was current when
// the workflow was made, and hands (approved, error) to its handler. It does
// not apply the gateway's answer to the transaction nor store it; that is the
// endpoint's and the edition's business.
//
// Every `execute` ends with exactly one handler call:
// - no terminal, or a terminal without an endpoint: (NO, validationFailedError 11016), nothing sent;
// - a transaction type the endpoint does not send: (NO, transactionTypeNotSupportedError 11009), nothing sent;
// - otherwise the endpoint's answer: (the response's isApproved, NO without
//   a response; the endpoint's error unchanged). A second answer from the
//   endpoint is dropped.
// The failures above are answered at once on the calling thread; the
// endpoint's answer arrives on the thread it answers on (the main thread for
// the gateway edition). Main thread.
#pragma once

#include "Trovix/Core/Components/TVXHandlers.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

namespace trovix {

class TVXTerminal;

class TVXKeyedTransactionWorkflow : public TVXTransactionWorkflow {
public:
    TVXKeyedTransactionWorkflow() = default;
    // initWithTransaction: the base initialiser, then `terminal` = the current terminal.
    explicit TVXKeyedTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction);

    void execute(TVXWorkflowResultHandler handler);

    const std::shared_ptr<TVXTerminal>& terminal() const { return terminal_; }
    void setTerminal(std::shared_ptr<TVXTerminal> v) { terminal_ = std::move(v); }

private:
    std::shared_ptr<TVXTerminal> terminal_;
};

}  // namespace trovix
