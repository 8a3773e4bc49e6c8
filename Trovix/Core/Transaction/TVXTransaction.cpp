/*
 * Keeps a payment's surcharge lists, computes its amounts from them and records what the gateway
 * decided. A run goes from calculateAmounts through an execute supplied by a derived class to
 * applyGatewayResponse, which settles the current status; cancel, markReversed and markRefunded
 * change the record at other points. These four record changes end in persist, so a field has to
 * be set before that call to be stored with them. Amounts are shared pointers, so a method that
 * has to alter one first makes a new object from its decimal value.
 */
#include "Trovix/Core/Transaction/TVXTransaction.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Services/TVXException.h"
#include "Trovix/Core/Services/TVXPersistenceService.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXTransactionUtility.h"
#include "Trovix/Core/User/TVXUser.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

#include <algorithm>

namespace trovix {

namespace {

using Items = TVXTransaction::Items;

// Null entries are skipped. An item without a name matches nothing, not even an empty string,
// because an empty optional never equals a value.
Items::const_iterator findItem(const Items& items, const std::string& name) {
    return std::find_if(items.begin(), items.end(), [&name](const auto& item) { return item && item->name() == name; });
}

// Adding "VAT" to [VAT, City] gives [City, VAT]. Unnamed items are appended without replacing
// anything, so several can stand in one list. Only the first item of the same name is erased; a
// list set whole with duplicates keeps the others.
void addItem(Items& items, std::shared_ptr<TVXSurchargeLineItem> item) {
    if (!item) return;
    if (item->name()) {
        auto it = findItem(items, *item->name());
        if (it != items.end()) items.erase(it);
    }
    items.push_back(std::move(item));
}

std::shared_ptr<TVXSurchargeLineItem> getItem(const Items& items, const std::string& name) {
    auto it = findItem(items, name);
    return it == items.end() ? nullptr : *it;
}

// A name that is not in the list leaves it unchanged.
void removeItem(Items& items, const std::string& name) {
    auto it = findItem(items, name);
    if (it != items.end()) items.erase(it);
}

}  // namespace

TVXTransaction::TVXTransaction(TVXTransactionType type)
    : internalID_(TVXTransactionUtility::generateTransactionID()),
      transactionTime_(platform::Date::now()),
      transactionType_(type) {}

TVXTransaction::~TVXTransaction() = default;

void TVXTransaction::addTaxItem(std::shared_ptr<TVXSurchargeLineItem> item) { addItem(taxItems_, std::move(item)); }
void TVXTransaction::addTipItem(std::shared_ptr<TVXSurchargeLineItem> item) { addItem(tipItems_, std::move(item)); }
void TVXTransaction::addFeeItem(std::shared_ptr<TVXSurchargeLineItem> item) { addItem(feeItems_, std::move(item)); }

std::shared_ptr<TVXSurchargeLineItem> TVXTransaction::getTaxItem(const std::string& name) const {
    return getItem(taxItems_, name);
}
std::shared_ptr<TVXSurchargeLineItem> TVXTransaction::getTipItem(const std::string& name) const {
    return getItem(tipItems_, name);
}
std::shared_ptr<TVXSurchargeLineItem> TVXTransaction::getFeeItem(const std::string& name) const {
    return getItem(feeItems_, name);
}

void TVXTransaction::removeTaxItem(const std::string& name) { removeItem(taxItems_, name); }
void TVXTransaction::removeTipItem(const std::string& name) { removeItem(tipItems_, name); }
void TVXTransaction::removeFeeItem(const std::string& name) { removeItem(feeItems_, name); }

// With a subtotal of 100.00, a 10% tax and a 20% tip, both taken on the total, the tax is 10.00,
// the total becomes 110.00, the tip is 22.00 and the total ends at 132.00; a 20% tip on the
// subtotal would be 20.00. A repeated call starts again from the subtotal instead of adding to the
// old total. The result is the transaction's own total object, not a copy, and nothing is
// persisted here.
TVXTransaction::Amount TVXTransaction::calculateAmounts() {
    if (!subtotal_) TVXErrorHandlerService::raiseSubtotalNotProvidedException();
    // A new amount: the subtotal object itself is never changed.
    totalAmount_ = TVXAmount::amountWithDecimal(subtotal_->decimalValue());
    // Each sum is taken whole before the total grows, so every item of one
    // list sees the same base.
    tax_ = calculateTaxAmount();
    // Has to come before the tip is computed: tip items on the total read totalAmount_ and would
    // otherwise miss the tax.
    totalAmount_->add(tax_);
    tip_ = calculateTipAmount();
    totalAmount_->add(tip_);
    fee_ = calculateFeeAmount();
    totalAmount_->add(fee_);
    return totalAmount_;
}

// Each item keeps its own result, which is then read back into the sum. The sum is local until it
// is returned, so a raise for a missing subtotal leaves the stored tax, tip or fee as it was,
// though items already visited have been recomputed.
TVXTransaction::Amount TVXTransaction::calculateItems(const Items& items) {
    auto sum = TVXAmount::zero();
    for (const auto& item : items) {
        if (!item) continue;
        if (item->surchargeCalculationMethod() == TVXSurchargeCalculationMethod::PercentOfSubtotal) {
            // Checked here as well because calculateTaxAmount, calculateTipAmount and
            // calculateFeeAmount can be called without calculateAmounts. A list with no item based
            // on the subtotal gets through without one.
            if (!subtotal_) TVXErrorHandlerService::raiseSubtotalNotProvidedException();
            item->calculateOn(subtotal_);
        } else {
            item->calculateOn(totalAmount_);
        }
        sum->add(item->amount());  // a missing amount counts as zero
    }
    return sum;
}

// Stores the sum but does not add it to the total. Called on its own, it computes items on the
// total as it stands at that moment; the same holds for the tip and fee versions.
TVXTransaction::Amount TVXTransaction::calculateTaxAmount() {
    tax_ = calculateItems(taxItems_);
    return tax_;
}

TVXTransaction::Amount TVXTransaction::calculateTipAmount() {
    tip_ = calculateItems(tipItems_);
    return tip_;
}

TVXTransaction::Amount TVXTransaction::calculateFeeAmount() {
    fee_ = calculateItems(feeItems_);
    return fee_;
}

bool TVXTransaction::isApprovalRelatedStatus() const {
    return TVXTransactionStatuses::checkTransactionApprovalStatusFor(currentStatus_);
}

bool TVXTransaction::isReversalOrDeclineStatus() const {
    return TVXTransactionStatuses::checkTransactionDeclinedStatusFor(currentStatus_);
}

// Both statuses are tested because cancel() sets only the pending one.
bool TVXTransaction::isCancelled() const {
    return pendingStatus_ == TVXTransactionStatus::CANCELLED || currentStatus_ == TVXTransactionStatus::CANCELLED;
}

// Narrower than isApprovalRelatedStatus: PRE_AUTHORIZED and AUTHORIZED do not count as finalized.
bool TVXTransaction::isFinalized() const {
    return currentStatus_ == TVXTransactionStatus::PARTIALLY_APPROVED ||
           currentStatus_ == TVXTransactionStatus::APPROVED || currentStatus_ == TVXTransactionStatus::FINALIZED;
}

bool TVXTransaction::isSuspended() const {
    return pendingStatus_ == TVXTransactionStatus::SUSPENDED || currentStatus_ == TVXTransactionStatus::SUSPENDED;
}

// Follows the stored response, not the current status: an approved transaction that is later
// marked REVERSED still answers true.
bool TVXTransaction::isApproved() const { return gatewayResponse_ && gatewayResponse_->isApproved(); }

std::shared_ptr<TVXTransaction> TVXTransaction::createReversal() {
    // The function has no return value of its own, so it relies on this call always throwing.
    TVXErrorHandlerService::raiseMethodNotImplementedException();
}

// The handler holds the reversal, which keeps it alive until the answer comes, but refers to this
// transaction by plain pointer.
void TVXTransaction::reverseApproval(ReversalHandler done) {
    std::shared_ptr<TVXTransaction> reversal;
    try {
        reversal = createReversal();
    } catch (const TVXException& ex) {
        // The exception stops here and leaves `reversal` null, so the next test turns it into an
        // answer of false for the caller.
        platform::logError("TVXTransaction: the approval cannot be reversed: " + ex.name());
    }
    // A reversal without an external identifier is never executed; the caller gets false and no
    // reference, and this transaction's status stays as it is.
    if (!reversal || !reversal->externalID() || reversal->externalID()->empty()) {
        if (done) done(false, std::nullopt);
        return;
    }
    reversal->execute([this, reversal, done](TVXTransactionStatus status, std::shared_ptr<TVXMeaningfulError> error) {
        // An APPROVED status that comes with an error counts as not reversed. The reference is
        // read only now, after the run, because applying a gateway response replaces the external
        // identifier. The record is marked before `done` is called, so the caller already sees it
        // as REVERSED.
        const bool reversed = status == TVXTransactionStatus::APPROVED && !error;
        if (reversed) markReversed(reversal->externalID());
        if (done) done(reversed, reversed ? reversal->externalID() : std::nullopt);
    });
}

void TVXTransaction::markReversed(Text reversalID) {
    setCurrentStatus(TVXTransactionStatus::REVERSED);
    setReversalID(std::move(reversalID));
    persist();
}

void TVXTransaction::markRefunded(const Amount& refunded) {
    // These tests look at the pointers, not the values, so a remainder of zero still counts as
    // known and does not fall back to the approved amount. With 50.00 approved, a refund of 20.00
    // leaves 30.00, and a further 5.00 is taken from that 30.00 to leave 25.00. With none of the
    // three amounts set, the remainder stays unset but the payment is still marked REFUNDED.
    Amount from = amountAvailableToRefund() ? amountAvailableToRefund() : approvedAmount() ? approvedAmount() : totalAmount();
    // A new amount: amounts are shared, the approved one must not move.
    Amount left = from ? TVXAmount::amountWithDecimal(from->decimalValue()) : nullptr;
    if (left) left->subtract(refunded);
    setAmountAvailableToRefund(left);
    setPaymentStatus(TVXPaymentStatus::REFUNDED);
    persist();
}

void TVXTransaction::setOnSignatureRequired(std::function<void()>) {}

// The description is looked up virtually, so a derived transaction gives its own class name,
// provided that it overrides classDescription.
std::string TVXTransaction::instanceClassName() const { return classDescription().name(); }

void TVXTransaction::execute(TVXTransactionResultHandler, TVXReaderEventHandler) {
    TVXErrorHandlerService::raiseMethodNotImplementedException();
}

void TVXTransaction::execute(TVXTransactionResultHandler) {
    TVXErrorHandlerService::raiseMethodNotImplementedException();
}

void TVXTransaction::proceed() { TVXErrorHandlerService::raiseMethodNotImplementedException(); }

// Records the cancellation but does not itself call the running workflow.
void TVXTransaction::cancel() {
    pendingStatus_ = TVXTransactionStatus::CANCELLED;
    persist();
}

// The pending status is left alone, so a transaction cancelled before the answer came still counts
// as cancelled even if it ends up APPROVED.
void TVXTransaction::applyGatewayResponse(std::shared_ptr<TVXGatewayResponse> response) {
    // No response is no approval: every field taken from it is emptied and
    // the transaction is declined and stored.
    gatewayResponse_ = response;
    externalID_ = response ? response->uniqueRef() : std::nullopt;
    responseText_ = response ? response->statusDescription() : std::nullopt;
    std::shared_ptr<TVXUser> terminalUser;
    // Without a terminal or a signed-in user the name is emptied, even if one was set before.
    if (auto terminal = TrovixTerminal::currentInstance()) terminalUser = terminal->user();
    user_ = terminalUser ? terminalUser->username() : std::nullopt;
    approvedAmount_ = response && response->authorizedAmount()
                          ? TVXAmount::amountWithString(*response->authorizedAmount())
                          : nullptr;
    currentStatus_ = response && response->isApproved() ? TVXTransactionStatus::APPROVED
                                                        : TVXTransactionStatus::DECLINED;
    persist();
}

// Without a persistence service nothing is stored and the caller is not told.
void TVXTransaction::persist() {
    if (auto service = TVXPersistenceService::sharedInstance()) service->persistTransaction(*this, nullptr);
}

const platform::ClassDescription& TVXTransaction::describedClass() {
    using T = TVXTransaction;
    // The root of the chain, hence the null parent. The factory uses the default constructor, so a
    // rebuilt transaction has no internalID or time until the record supplies them. "approved"
    // reads the gateway's verdict, so writing it by key does not change what is read back.
    static const platform::ClassDescription table =
        platform::PropertyTable<T>("TVXTransaction", NSObjectHelper::kSDKLibrary, nullptr)
            .property("taxItems", &T::taxItems, &T::setTaxItems, "TVXSurchargeLineItem")
            .property("tipItems", &T::tipItems, &T::setTipItems, "TVXSurchargeLineItem")
            .property("feeItems", &T::feeItems, &T::setFeeItems, "TVXSurchargeLineItem")
            .property("internalID", &T::internalID, &T::setInternalID)
            .property("externalID", &T::externalID, &T::setExternalID)
            .property("paymentID", &T::paymentID, &T::setPaymentID)
            .property("transactionTime", &T::transactionTime, &T::setTransactionTime)
            .property("transactionType", &T::transactionType, &T::setTransactionType)
            .property("paymentMethod", &T::paymentMethod, &T::setPaymentMethod)
            .property("currentStatus", &T::currentStatus, &T::setCurrentStatus)
            .property("pendingStatus", &T::pendingStatus, &T::setPendingStatus)
            .property("paymentStatus", &T::paymentStatus, &T::setPaymentStatus)
            .property("currency", &T::currency, &T::setCurrency)
            .property("user", &T::user, &T::setUser)
            .property("totalAmount", &T::totalAmount, &T::setTotalAmount, "TVXAmount")
            .property("subtotal", &T::subtotal, &T::setSubtotal, "TVXAmount")
            .property("tax", &T::tax, &T::setTax, "TVXAmount")
            .property("fee", &T::fee, &T::setFee, "TVXAmount")
            .property("tip", &T::tip, &T::setTip, "TVXAmount")
            .property("notes", &T::notes, &T::setNotes)
            .property("responseText", &T::responseText, &T::setResponseText)
            .property("approvalCode", &T::approvalCode, &T::setApprovalCode)
            .property("customerEmail", &T::customerEmail, &T::setCustomerEmail)
            .property("customerPhone", &T::customerPhone, &T::setCustomerPhone)
            .property("approvedAmount", &T::approvedAmount, &T::setApprovedAmount, "TVXAmount")
            .property("amountAvailableToRefund", &T::amountAvailableToRefund, &T::setAmountAvailableToRefund,
                      "TVXAmount")
            .property("gatewayResponse", &T::gatewayResponse, &T::setGatewayResponse)
            .property("approved", &T::isApproved, &T::setApproved)
            .property("orderId", &T::orderId, &T::setOrderId)
            .property("reversalID", &T::reversalID, &T::setReversalID)
            .property("refTransactionId", &T::refTransactionId, &T::setRefTransactionId)
            .property("instanceClassName", &T::instanceClassName, &T::setInstanceClassName)
            .factory([] { return std::make_shared<T>(); })
            .build();
    return table;
}

}  // namespace trovix
