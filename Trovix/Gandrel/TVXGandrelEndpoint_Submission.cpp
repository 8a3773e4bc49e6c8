// The endpoint's transaction submission: dispatch by transaction type, and
// the wrapper that applies the gateway's answer to the transaction before
// the caller hears of it.
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"

namespace trovix {

bool TVXGandrelEndpoint::supportsTransactionType(TVXTransactionType type) const {
    switch (type) {
    case TVXTransactionType::REVERSEAUTH:
    case TVXTransactionType::VOID:
    case TVXTransactionType::SALE:
    case TVXTransactionType::REFUND:
        return true;
    default:
        return false;
    }
}

void TVXGandrelEndpoint::submitTransaction(std::shared_ptr<TVXTransaction> transaction,
                                           TVXGatewayResultHandler handler) {
    if (!transaction || !supportsTransactionType(transaction->transactionType())) {
        answerLater(std::move(handler), TVXErrorHandlerService::transactionTypeNotSupportedError());
        return;
    }
    // The wrapper holds the transaction only until the answer.
    TVXGatewayResultHandler wrapper = [transaction, handler](std::shared_ptr<TVXGatewayResponse> response,
                                                             std::shared_ptr<TVXMeaningfulError> error) {
        if (response) transaction->applyGatewayResponse(response);
        if (handler) handler(std::move(response), std::move(error));
    };
    if (transaction->transactionType() == TVXTransactionType::SALE) {
        submitSaleTransaction(transaction, std::move(wrapper));
    } else {
        submitRefundTransaction(transaction, std::move(wrapper));
    }
}

}  // namespace trovix
