// The card transaction a host app makes to take a payment through the
// Gandrel gateway. `execute(handler, cardReaderEvent)` runs it through the
// card reader (TVXDEROVTransactionWorkflow, which hands it to the current
// terminal's endpoint for online authorisation); `execute(handler)` submits
// it without a reader step. The workflow's outcome becomes APPROVED (7),
// DECLINED (5) or FAILED (13) for the app:
//
//   record present (with any success flag)          FAILED, the record
//   no record, no success                           DECLINED
//   success, no onSignatureRequired                 APPROVED
//   success, onSignatureRequired, method SIGNATURE
//     or UNKNOWN                                    onSignatureRequired; the
//                                                   completion waits for proceed
//   success, onSignatureRequired, any other method  APPROVED
//
// A reader's decline comes as a plain message record; it reaches the app as
// an error record with the message's source, message and detail, code 0.
//
// Without an app-supplied account chooser the run installs a default one
// (holding the transaction weakly): the automatic choice among the offered
// names, by its index in `applications` (0 when not there). `proceed`
// answers a pending application choice with `selectedApplication`, or
// finishes a run that waits for a signature. A run's completion is called
// once: `proceed` at any other time changes nothing, and a run replaced by
// a new `execute` (after its reader step, while it waits for a signature)
// no longer reports. An `execute` while this transaction's run is under
// way, or (through the reader) while any run holds the card reader, is
// refused with FAILED and the reader layer's busy error ("Card reader
// busy", 788483) on a later turn of the main queue; the open run goes on.
//
// Ownership: while the reader runs, the transaction holds its workflow and
// the workflow holds the transaction; the transaction drops the workflow as
// soon as the workflow has answered, so a finished sale keeps no cycle.
// Owned by the host app; main thread.
#pragma once

#include "Trovix/Core/Components/TVXHandlers.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

#include <memory>

namespace trovix {

class TVXDEROVTransactionWorkflow;
class TVXMeaningfulMessage;

class TVXGandrelTransaction : public TVXEmvTransaction, public std::enable_shared_from_this<TVXGandrelTransaction> {
public:
    TVXGandrelTransaction() = default;
    // initWithType: also takes the reader connected now.
    explicit TVXGandrelTransaction(TVXTransactionType type);
    ~TVXGandrelTransaction() override;

    void execute(TVXTransactionResultHandler handler, TVXReaderEventHandler cardReaderEvent) override;
    void execute(TVXTransactionResultHandler handler) override;
    // Raises std::invalid_argument("Application not provided") when the
    // reader waits for an application and `selectedApplication` is blank.
    void proceed() override;

    // ---- Follow-ups: tip, signature, receipt (TVXGandrelTransaction_FollowUps.cpp)
    // On a finished, approved transaction; each answers `handler` once, on
    // the main queue, and never calls the run's completion. A transaction
    // whose current status is not APPROVED (declined, failed, reversed,
    // pending) is refused with 11030, nothing sent or stored.
    // Refused with 11025, nothing sent, when a tip or tip item exists. Else
    // the item is added and sent: on success the total grows by the tip,
    // becomes the approved amount and is stored; on failure the item is
    // removed and `tip` cleared.
    void updateWithTipAdjustment(std::shared_ptr<class TVXSurchargeLineItem> tip, TVXSuccessHandler handler);
    // Refused with 11024, nothing sent, without a signature. Else stored in
    // `signature` and sent; the transaction is stored on the answer.
    void updateWithSignature(std::shared_ptr<TVXSignature> signature, TVXSuccessHandler handler);
    // A non-empty e-mail or phone replaces the stored one; the transaction
    // is stored, then the gateway sends the receipt to the stored addresses.
    void sendReceiptToEmail(Text email, Text phone, TVXSuccessHandler handler);
    // The same for any transaction of this edition (the reference
    // transaction's receipt comes here too).
    static void sendReceipt(const std::shared_ptr<TVXTransaction>& transaction, Text email, Text phone,
                            TVXSuccessHandler handler);
    // The 11030 refusal, posted, for a transaction that is not APPROVED;
    // false (nothing done) for an approved one.
    static bool refuseUnlessApproved(const TVXTransaction& transaction, const TVXSuccessHandler& handler);

    // Refunds, history and cancel
    // A new reference transaction of type VOID with this one's external ID
    // and total amount (the same amount object). Of a transaction that is
    // not APPROVED, its run is refused with 11030, nothing sent.
    std::shared_ptr<TVXTransaction> createReversal() override;
    // The gateway's reversal of this sale's approval (its external ID), sent
    // by the endpoint; an approved answer stores the sale REVERSED with the
    // reversal's reference.
    void reverseApproval(ReversalHandler done) override;
    // The card transaction's cancel (pending status CANCELLED, persisted,
    // the reader step cancelled when the reader is connected), then the
    // endpoint's cancel of this transaction's requests. While the gateway
    // handles the sale the cancel is kept and an approval reversed (see the
    // reader workflow). An APPROVED transaction is not cancelled: an error
    // line names createReversal, and nothing changes or is sent.
    void cancel() override;

    const TVXReaderEventHandler& readerEventHandler() const { return readerEventHandler_; }
    void setReaderEventHandler(TVXReaderEventHandler v) { readerEventHandler_ = std::move(v); }
    const TVXTransactionResultHandler& resultHandler() const { return resultHandler_; }
    void setResultHandler(TVXTransactionResultHandler v) { resultHandler_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    enum class RunState { Idle, Running, AwaitingSignature };

    // The current terminal's gateway-edition endpoint; none without one.
    static std::shared_ptr<class TVXGandrelEndpoint> currentEndpoint();

    std::shared_ptr<TVXDEROVTransactionWorkflow> startWorkflow(TVXTransactionResultHandler handler);
    // True, and `handler` told of the refusal, while a run is open.
    bool refuseWhileBusy(const TVXTransactionResultHandler& handler, bool needsReader);
    void installDefaultChooser();
    // The outcome table (see the class comment).
    void handleOutcome(bool success, std::shared_ptr<TVXMeaningfulMessage> record, bool withSignatureStep);
    // Drops the workflow once it has answered, on a later turn of the main
    // queue (its own call may still be on the stack).
    void releaseWorkflow();
    void complete(TVXTransactionStatus status, std::shared_ptr<TVXMeaningfulError> error);

    TVXReaderEventHandler readerEventHandler_;
    TVXTransactionResultHandler resultHandler_;
    RunState runState_ = RunState::Idle;
    // Counts the runs: a replaced run's late answer is dropped.
    unsigned run_ = 0;
};

}  // namespace trovix
