/*
 * Submits the transaction to the terminal's endpoint and turns the answer into one handler call.
 * The constructor picks the terminal; execute() checks the endpoint, the transaction and its type,
 * and only then submits. The submit callback holds the handler and a shared flag but not the
 * workflow, so it can still answer after the workflow is gone.
 */
#include "Trovix/Core/Workflow/TVXKeyedTransactionWorkflow.h"

#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"

#include <atomic>

namespace trovix {

TVXKeyedTransactionWorkflow::TVXKeyedTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction)
    : TVXTransactionWorkflow(std::move(transaction)), terminal_(TrovixTerminal::currentInstance()) {}

void TVXKeyedTransactionWorkflow::execute(TVXWorkflowResultHandler handler) {
    // Captures the handler by reference, so it is fit only for calls made before execute()
    // returns.
    auto report = [&handler](bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
        if (handler) handler(success, std::move(record));
    };
    std::shared_ptr<TVXEndpoint> endpoint = terminal_ ? terminal_->endpoint() : nullptr;
    if (!endpoint || !transaction()) {
        report(false, TVXErrorHandlerService::validationFailedError());
        return;
    }
    if (!endpoint->supportsTransactionType(transaction()->transactionType())) {
        report(false, TVXErrorHandlerService::transactionTypeNotSupportedError());
        return;
    }
    // The endpoint may answer on another thread; only its first answer counts.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    endpoint->submitTransaction(
        transaction(), [handler, answered](std::shared_ptr<TVXGatewayResponse> response,
                                           std::shared_ptr<TVXMeaningfulError> error) {
            // exchange returns the old value: the first answer sees false and goes on, a second
            // sees true and stops.
            if (answered->exchange(true)) return;
            const bool success = response && response->isApproved();
            if (handler) handler(success, std::move(error));
        });
}

}  // namespace trovix
