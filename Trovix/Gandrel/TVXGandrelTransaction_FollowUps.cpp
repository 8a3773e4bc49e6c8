// The follow-ups of a finished gateway transaction: the tip adjustment, the
// signature and the receipt, each refused, nothing sent, unless the gateway
// approved the transaction. Each reaches the gateway through the current
// terminal's endpoint and keeps the stored transaction in step with what the
// gateway took.
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Components/TVXSurchargeLineItem.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

namespace trovix {

namespace {

// Without the gateway edition's endpoint nothing could answer: the handler
// hears so on a later turn, as it would from the gateway.
void answerWithoutEndpoint(const TVXSuccessHandler& handler) {
    platform::Scheduler::current()->mainQueue().post(
        [handler] { handler(false, TVXErrorHandlerService::validationFailedError()); });
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

bool TVXGandrelTransaction::refuseUnlessApproved(const TVXTransaction& transaction, const TVXSuccessHandler& handler) {
    if (transaction.currentStatus() == TVXTransactionStatus::APPROVED) return false;
    // Nothing the gateway took: nothing to follow up. Answered on a later
    // turn, as the gateway would answer.
    platform::Scheduler::current()->mainQueue().post([handler] {
        if (handler) handler(false, TVXErrorHandlerService::transactionNotApprovedError());
    });
    return true;
}

void TVXGandrelTransaction::updateWithTipAdjustment(std::shared_ptr<TVXSurchargeLineItem> item,
                                                    TVXSuccessHandler handler) {
    if (refuseUnlessApproved(*this, handler)) return;
    if ((tip() && tip()->greaterThanZero()) || !tipItems().empty()) {
        if (handler) handler(false, TVXErrorHandlerService::tipAlreadyProvidedError());
        return;
    }
    if (item) addTipItem(item);
    calculateTipAmount();
    std::weak_ptr<TVXGandrelTransaction> weak = weak_from_this();
    TVXSuccessHandler answer = [weak, item, handler](bool success, std::shared_ptr<TVXMeaningfulError> error) {
        auto self = weak.lock();
        if (self && success && !error) {
            if (auto total = self->totalAmount()) {
                total->add(self->tip());
                self->setApprovedAmount(total);
            }
            self->persist();
            if (handler) handler(true, nullptr);
            return;
        }
        if (self) {
            if (item && item->name()) self->removeTipItem(*item->name());
            self->setTip(nullptr);
        }
        if (handler) handler(false, std::move(error));
    };
    auto endpoint = currentEndpoint();
    if (!endpoint) return answerWithoutEndpoint(answer);
    endpoint->submitTipAdjustment(item, shared_from_this(), std::move(answer));
}

void TVXGandrelTransaction::updateWithSignature(std::shared_ptr<TVXSignature> captured, TVXSuccessHandler handler) {
    if (refuseUnlessApproved(*this, handler)) return;
    if (!captured) {
        if (handler) handler(false, TVXErrorHandlerService::signatureNotProvidedError());
        return;
    }
    setSignature(captured);
    std::weak_ptr<TVXGandrelTransaction> weak = weak_from_this();
    TVXSuccessHandler answer = [weak, handler](bool success, std::shared_ptr<TVXMeaningfulError> error) {
        if (auto self = weak.lock()) self->persist();
        if (!handler) return;
        if (success && !error) return handler(true, nullptr);
        handler(false, std::move(error));
    };
    auto endpoint = currentEndpoint();
    if (!endpoint) return answerWithoutEndpoint(answer);
    endpoint->submitSignature(captured, shared_from_this(), std::move(answer));
}

void TVXGandrelTransaction::sendReceiptToEmail(Text email, Text phone, TVXSuccessHandler handler) {
    sendReceipt(shared_from_this(), std::move(email), std::move(phone), std::move(handler));
}

void TVXGandrelTransaction::sendReceipt(const std::shared_ptr<TVXTransaction>& transaction, Text email, Text phone,
                                        TVXSuccessHandler handler) {
    if (refuseUnlessApproved(*transaction, handler)) return;
    if (hasText(email)) transaction->setCustomerEmail(email);
    if (hasText(phone)) transaction->setCustomerPhone(phone);
    transaction->persist();
    auto endpoint = currentEndpoint();
    if (!endpoint) return answerWithoutEndpoint(handler ? handler : [](bool, std::shared_ptr<TVXMeaningfulError>) {});
    endpoint->sendReceiptForTransaction(transaction, std::move(email), std::move(phone), std::move(handler));
}

}  // namespace trovix
