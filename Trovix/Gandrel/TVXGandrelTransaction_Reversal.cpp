// The follow-ups of a finished gateway transaction that end it: the reversal
// (a reference transaction that voids it), the reversal of an approval the
// card did not complete, and the cancel.
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"
#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"

namespace trovix {

std::shared_ptr<TVXTransaction> TVXGandrelTransaction::createReversal() {
    auto reversal = std::make_shared<TVXGandrelReferenceTransaction>(TVXTransactionType::VOID);
    reversal->setTotalAmount(totalAmount());
    reversal->setExternalID(externalID());
    reversal->setRefTransactionId(internalID());
    reversal->setOriginal(shared_from_this());
    if (currentStatus() != TVXTransactionStatus::APPROVED)
        reversal->setRefusal(TVXErrorHandlerService::transactionNotApprovedError());
    return reversal;
}

void TVXGandrelTransaction::reverseApproval(ReversalHandler done) {
    auto endpoint = currentEndpoint();
    if (!endpoint || !externalID() || externalID()->empty()) {
        platform::Scheduler::current()->mainQueue().post([done] {
            if (done) done(false, std::nullopt);
        });
        return;
    }
    auto self = shared_from_this();
    endpoint->submitReversal(externalID(), std::string("sale not completed at the card"),
                             [self, done](std::shared_ptr<TVXGatewayResponse> response,
                                          std::shared_ptr<TVXMeaningfulError>) {
                                 const bool reversed = response && response->isApproved();
                                 if (reversed) self->markReversed(response->uniqueRef());
                                 if (done) done(reversed, reversed ? response->uniqueRef() : std::nullopt);
                             });
}

void TVXGandrelTransaction::cancel() {
    if (currentStatus() == TVXTransactionStatus::APPROVED) {
        // The customer has paid: only a void gives the money back.
        platform::logError("TVXGandrelTransaction: an approved sale is not cancelled; void it with createReversal");
        return;
    }
    TVXEmvTransaction::cancel();
    auto endpoint = currentEndpoint();
    if (endpoint) endpoint->cancelTransaction(shared_from_this());
}

}  // namespace trovix
