// The record of one payment operation: its type, amounts and the surcharge
// line items they are computed from, identifiers, the two statuses and what
// the gateway answered. The card, swipe, EMV and reference transactions
// derive from it; the editions derive from those and supply `execute`,
// `proceed` and `createReversal`.
//
// Created and owned by the host app. While it runs it holds its workflow and
// the workflow holds it; the edition drops the workflow when the run ends.
// Every change that must survive goes to the local store through `persist`.
//
// Its properties are read and written by name through its class description
// (the reader's and the gateway's records are applied by key; the store codes
// every property). The running workflow and the handlers are run-time links,
// not record fields, and are not in the table.
//
// Used on the thread that calls it (the main thread); not locked.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Text/Date.h"
#include "Platform/Records/KeyValueObject.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXSurchargeLineItem.h"
#include "Trovix/Core/Transaction/TrovixTransaction.h"
#include "Trovix/Core/Utilities/TVXPaymentMethods.h"
#include "Trovix/Core/Utilities/TVXPaymentStatuses.h"
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"
#include "Trovix/Core/Utilities/TVXTransactionTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class TVXGatewayResponse;
class TVXTransactionWorkflow;

class TVXTransaction : public platform::KeyValueObject, public TrovixTransaction {
public:
    using Text = std::optional<std::string>;
    using Amount = std::shared_ptr<TVXAmount>;
    using Items = std::vector<std::shared_ptr<TVXSurchargeLineItem>>;

    // A plain transaction with nothing set (what a decoder fills in).
    TVXTransaction() = default;
    // initWithType: a new `internalID`, `transactionTime` now, both statuses UNKNOWN.
    explicit TVXTransaction(TVXTransactionType type);
    ~TVXTransaction() override;

    // Line items. An add replaces the item of the same name in its list (the
    // new one goes to the end); get and remove take the first item whose name
    // equals the argument exactly.
    void addTaxItem(std::shared_ptr<TVXSurchargeLineItem> item);
    void addTipItem(std::shared_ptr<TVXSurchargeLineItem> item);
    void addFeeItem(std::shared_ptr<TVXSurchargeLineItem> item);
    std::shared_ptr<TVXSurchargeLineItem> getTaxItem(const std::string& name) const;
    std::shared_ptr<TVXSurchargeLineItem> getTipItem(const std::string& name) const;
    std::shared_ptr<TVXSurchargeLineItem> getFeeItem(const std::string& name) const;
    void removeTaxItem(const std::string& name);
    void removeTipItem(const std::string& name);
    void removeFeeItem(const std::string& name);

    // Computes tax, tip, fee and total, in that order: the total starts as a
    // new amount of the subtotal, every tax item is computed on it, then the
    // tax sum is added; the tip items see subtotal + tax, the fee items
    // subtotal + tax + tip ("% of Subtotal" items always see the subtotal).
    // Raises SubtotalNotProvidedException without a subtotal; what was stored
    // before that point stays. The subtotal object is never changed.
    Amount calculateAmounts();
    // Computes every item of one list and stores the sum in tax / tip / fee.
    // An item without an amount counts as zero; with no total yet, items on
    // the total are computed on zero.
    Amount calculateTaxAmount();
    Amount calculateTipAmount();
    Amount calculateFeeAmount();

    // currentStatus is PRE_AUTHORIZED, AUTHORIZED, PARTIALLY_APPROVED, APPROVED or FINALIZED.
    bool isApprovalRelatedStatus() const;
    // currentStatus is DECLINED, CANCELLED, REVERSED or DELETED.
    bool isReversalOrDeclineStatus() const;
    // pendingStatus or currentStatus is CANCELLED.
    bool isCancelled() const;
    // currentStatus is PARTIALLY_APPROVED, APPROVED or FINALIZED.
    bool isFinalized() const;
    // pendingStatus or currentStatus is SUSPENDED.
    bool isSuspended() const;
    // The gateway response's verdict; NO when none has been applied.
    bool isApproved() const;
    // Has no effect on isApproved.
    void setApproved(bool v) { approved_ = v; }

    // Abstract: raises MethodNotImplementedException; the gateway edition supplies it.
    virtual std::shared_ptr<TVXTransaction> createReversal();
    // Undoes the gateway's approval of this transaction, which the card did
    // not complete, and answers once: whether the gateway took the reversal,
    // and the reversal's reference. On success the transaction is stored
    // REVERSED with that reference. Here: the `createReversal` transaction,
    // executed; the gateway edition sends its own reversal request. The
    // caller keeps the transaction until `done`.
    using ReversalHandler = std::function<void(bool reversed, Text reversalID)>;
    virtual void reverseApproval(ReversalHandler done);
    // Status REVERSED with the reversal's reference, persisted.
    void markReversed(Text reversalID);
    // A refund of `refunded` the gateway took: payment status REFUNDED and
    // `amountAvailableToRefund` lowered by it (from the approved amount, else
    // the total, on the first refund), persisted. The status stays as the
    // gateway gave it, so a partial refund can be followed by another.
    void markRefunded(const Amount& refunded);
    // Ignored here; the card transaction keeps the handler.
    virtual void setOnSignatureRequired(std::function<void()> handler);

    // TrovixTransaction
    std::string instanceClassName() const override;
    void setInstanceClassName(std::string) override {}
    void setTotalAmount(Amount v) override { totalAmount_ = std::move(v); }
    void setSubtotal(Amount v) override { subtotal_ = std::move(v); }
    // Supplied by the editions: raise MethodNotImplementedException here.
    void execute(TVXTransactionResultHandler handler, TVXReaderEventHandler cardReaderEvent) override;
    void execute(TVXTransactionResultHandler handler) override;
    void proceed() override;
    // pendingStatus = CANCELLED, then persist; currentStatus stays.
    void cancel() override;
    // Takes the gateway's answer over (response, external identifier, response
    // text, the current user's name, approved amount, status APPROVED or
    // DECLINED) and persists. A missing response declines the transaction
    // (response, external identifier, response text and approved amount
    // emptied) and persists it; a response without an authorised amount
    // leaves the approved amount unset.
    void applyGatewayResponse(std::shared_ptr<TVXGatewayResponse> response) override;
    // Creates or updates the stored record (TVXPersistenceService); a failure
    // is the store's to log and is not reported here.
    void persist() override;

    const Items& taxItems() const { return taxItems_; }
    void setTaxItems(Items v) { taxItems_ = std::move(v); }
    const Items& tipItems() const { return tipItems_; }
    void setTipItems(Items v) { tipItems_ = std::move(v); }
    const Items& feeItems() const { return feeItems_; }
    void setFeeItems(Items v) { feeItems_ = std::move(v); }
    const std::shared_ptr<TVXTransactionWorkflow>& transactionWorkflow() const { return transactionWorkflow_; }
    void setTransactionWorkflow(std::shared_ptr<TVXTransactionWorkflow> v) { transactionWorkflow_ = std::move(v); }
    const Text& internalID() const { return internalID_; }
    void setInternalID(Text v) { internalID_ = std::move(v); }
    // The gateway's reference (the response's uniqueRef).
    const Text& externalID() const { return externalID_; }
    void setExternalID(Text v) { externalID_ = std::move(v); }
    const Text& paymentID() const { return paymentID_; }
    void setPaymentID(Text v) { paymentID_ = std::move(v); }
    // The merchant's order reference the sale goes to the gateway with (the
    // host's, or one the edition chooses), by which its fate can be looked
    // up when no answer came.
    const Text& orderId() const { return orderId_; }
    void setOrderId(Text v) { orderId_ = std::move(v); }
    // The gateway's reference of the reversal that undid this transaction's
    // approval (its status then REVERSED).
    const Text& reversalID() const { return reversalID_; }
    void setReversalID(Text v) { reversalID_ = std::move(v); }
    // A void's or refund's link to the transaction it gives money back for
    // (that transaction's `internalID`).
    const Text& refTransactionId() const { return refTransactionId_; }
    void setRefTransactionId(Text v) { refTransactionId_ = std::move(v); }
    const std::optional<platform::Date>& transactionTime() const { return transactionTime_; }
    void setTransactionTime(std::optional<platform::Date> v) { transactionTime_ = v; }
    TVXTransactionType transactionType() const { return transactionType_; }
    void setTransactionType(TVXTransactionType v) { transactionType_ = v; }
    TVXPaymentMethod paymentMethod() const { return paymentMethod_; }
    void setPaymentMethod(TVXPaymentMethod v) { paymentMethod_ = v; }
    TVXTransactionStatus currentStatus() const { return currentStatus_; }
    void setCurrentStatus(TVXTransactionStatus v) { currentStatus_ = v; }
    TVXTransactionStatus pendingStatus() const { return pendingStatus_; }
    void setPendingStatus(TVXTransactionStatus v) { pendingStatus_ = v; }
    TVXPaymentStatus paymentStatus() const { return paymentStatus_; }
    void setPaymentStatus(TVXPaymentStatus v) { paymentStatus_ = v; }
    const Text& currency() const { return currency_; }
    void setCurrency(Text v) { currency_ = std::move(v); }
    // The current terminal user's name when the gateway answered.
    const Text& user() const { return user_; }
    void setUser(Text v) { user_ = std::move(v); }
    const Amount& totalAmount() const { return totalAmount_; }
    const Amount& subtotal() const { return subtotal_; }
    const Amount& tax() const { return tax_; }
    void setTax(Amount v) { tax_ = std::move(v); }
    const Amount& fee() const { return fee_; }
    void setFee(Amount v) { fee_ = std::move(v); }
    const Amount& tip() const { return tip_; }
    void setTip(Amount v) { tip_ = std::move(v); }
    const Text& notes() const { return notes_; }
    void setNotes(Text v) { notes_ = std::move(v); }
    const Text& responseText() const { return responseText_; }
    void setResponseText(Text v) { responseText_ = std::move(v); }
    const Text& approvalCode() const { return approvalCode_; }
    void setApprovalCode(Text v) { approvalCode_ = std::move(v); }
    const Text& customerEmail() const { return customerEmail_; }
    void setCustomerEmail(Text v) { customerEmail_ = std::move(v); }
    const Text& customerPhone() const { return customerPhone_; }
    void setCustomerPhone(Text v) { customerPhone_ = std::move(v); }
    const Amount& approvedAmount() const { return approvedAmount_; }
    void setApprovedAmount(Amount v) { approvedAmount_ = std::move(v); }
    // Kept for the host app; not computed by the SDK.
    const Amount& amountAvailableToRefund() const { return amountAvailableToRefund_; }
    void setAmountAvailableToRefund(Amount v) { amountAvailableToRefund_ = std::move(v); }
    const std::shared_ptr<TVXGatewayResponse>& gatewayResponse() const { return gatewayResponse_; }
    void setGatewayResponse(std::shared_ptr<TVXGatewayResponse> v) { gatewayResponse_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Amount calculateItems(const Items& items);

    Items taxItems_;
    Items tipItems_;
    Items feeItems_;
    std::shared_ptr<TVXTransactionWorkflow> transactionWorkflow_;
    Text internalID_;
    Text externalID_;
    Text paymentID_;
    Text orderId_;
    Text reversalID_;
    Text refTransactionId_;
    std::optional<platform::Date> transactionTime_;
    TVXTransactionType transactionType_ = TVXTransactionType::REVERSEAUTH;
    TVXPaymentMethod paymentMethod_ = TVXPaymentMethod::UNSPECIFIED;
    TVXTransactionStatus currentStatus_ = TVXTransactionStatus::UNKNOWN;
    TVXTransactionStatus pendingStatus_ = TVXTransactionStatus::UNKNOWN;
    TVXPaymentStatus paymentStatus_ = TVXPaymentStatus::UNKNOWN;
    Text currency_;
    Text user_;
    Amount totalAmount_;
    Amount subtotal_;
    Amount tax_;
    Amount fee_;
    Amount tip_;
    Text notes_;
    Text responseText_;
    Text approvalCode_;
    Text customerEmail_;
    Text customerPhone_;
    Amount approvedAmount_;
    Amount amountAvailableToRefund_;
    std::shared_ptr<TVXGatewayResponse> gatewayResponse_;
    bool approved_ = false;
};

}  // namespace trovix
