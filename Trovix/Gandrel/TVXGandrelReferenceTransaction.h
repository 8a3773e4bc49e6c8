// The gateway edition's refund or void of an earlier gateway transaction:
// `externalID` names the gateway's reference of that transaction,
// `totalAmount` the amount returned and `notes` the reason. A host app makes
// one for a refund; a TVXGandrelTransaction makes one (type VOID) for its
// reversal.
//
// `execute(handler)` runs it through a reader workflow without a reader
// step: the workflow submits it to the current terminal's endpoint, which
// sends it as a referenced refund and applies the answer, and the outcome
// becomes a status:
//
//   approval YES, no record    APPROVED (7)
//   approval NO, no record     DECLINED (5)
//   any approval, a record     FAILED (13), the record
//
// Types the endpoint does not send (AUTHONLY, CAPTURE, ADMIN) end FAILED
// with transactionTypeNotSupportedError (11009). A void or refund of a
// transaction the gateway did not approve (the void of such a sale, or a
// refund whose `externalID` names a stored sale that is not APPROVED) ends
// FAILED with transactionNotApprovedError (11030), nothing sent.
//
// The transaction keeps the workflow of its latest run until the workflow has
// answered. Owned by the host app (or the transaction it reverses); main
// thread.
#pragma once

#include "Trovix/Core/Components/TVXHandlers.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"

#include <memory>

namespace trovix {

class TVXGandrelReferenceTransaction : public TVXReferenceTransaction,
                                       public std::enable_shared_from_this<TVXGandrelReferenceTransaction> {
public:
    TVXGandrelReferenceTransaction() = default;
    explicit TVXGandrelReferenceTransaction(TVXTransactionType type);
    ~TVXGandrelReferenceTransaction() override;

    using TVXReferenceTransaction::execute;
    void execute(TVXTransactionResultHandler handler) override;
    // A non-empty e-mail or phone replaces the stored one; the transaction
    // is stored, then the gateway sends the receipt to the stored addresses.
    void sendReceiptToEmail(Text email, Text phone, TVXSuccessHandler handler);

    // The transaction a void undoes: once the gateway approves the void, that
    // transaction is stored REVERSED with the void's gateway reference as its
    // `reversalID` (the void's row names it in `refTransactionId`); a void
    // that fails changes nothing. A refund of a stored sale (found by
    // `externalID`) gets that sale's `refTransactionId` too; once the gateway
    // takes it, the sale is stored with payment status REFUNDED and its
    // `amountAvailableToRefund` lowered by the refund's total.
    void setOriginal(const std::shared_ptr<TVXTransaction>& original) { original_ = original; }

    // The run's answer when it must not go out (see above).
    void setRefusal(std::shared_ptr<class TVXMeaningfulError> refusal) { refusal_ = std::move(refusal); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    // Counts the runs: a replaced run's late answer is dropped.
    unsigned run_ = 0;
    std::shared_ptr<class TVXMeaningfulError> refusal_;
    std::weak_ptr<TVXTransaction> original_;
};

}  // namespace trovix
