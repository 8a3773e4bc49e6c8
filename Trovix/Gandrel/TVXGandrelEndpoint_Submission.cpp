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
    const bool sale = transaction->transactionType() == TVXTransactionType::SALE;
    // The wrapper holds the transaction only until the answer.
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    TVXGatewayResultHandler wrapper = [weak, sale, transaction, handler](std::shared_ptr<TVXGatewayResponse> response,
                                                                         std::shared_ptr<TVXMeaningfulError> error) {
        if (response) transaction->applyGatewayResponse(response);
        auto self = weak.lock();
        const bool unknown = sale && !response && error && error->code() == kOutcomeUnknownCode;
        if (self && sale) self->storeAnswer(transaction, response, error);
        if (handler) handler(std::move(response), std::move(error));
        // The sale's fate is asked of the gateway at once.
        if (self && unknown) self->settlePendingSales();
    };
    if (!sale) return submitRefundTransaction(transaction, std::move(wrapper));
    // Earlier sales of unknown outcome are settled first; this one is stored
    // before it leaves.
    settlePendingSales([weak, transaction, wrapper] {
        auto self = weak.lock();
        if (!self) return wrapper(nullptr, TVXErrorHandlerService::operationInterruptedError());
        self->storeBeforeSending(transaction);
        self->submitSaleTransaction(transaction, wrapper);
    });
}

}  // namespace trovix
