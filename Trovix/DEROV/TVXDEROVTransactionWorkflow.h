// TVXDEROVTransactionWorkflow: drives one card-present sale over the reader
// facade. It starts the reader's EMV flow with a fixed configuration record,
// answers the reader's amount, application and final-confirmation requests,
// hands the transaction to the current terminal's endpoint when the reader
// asks for online processing (or a swipe arrives), sends the gateway's
// result back, collects batch and reversal data and turns the reader's final
// result into the transaction's terminal response and one call of the result
// handler. Prompts, progress and reader errors go to the reader-event
// handler as message (or error) records.
//
// The workflow never is the facade's delegate: for each step it makes fresh
// listeners (completion, notification, error), attaches one handler per
// awaited callback, subscribes them to the reader event bus and tears them
// down when the step's answer has come. The notification listener stays for
// the whole run.
//
// Beyond the plain flow:
// - while the host chooses an application, error, transaction-result and
//   cancelled-card-read listeners stay subscribed, so a reader time-out
//   there still ends the run (the application answer replaces them);
// - without an account-selection handler the workflow answers the index of
//   TVXDEROVUtility::autoSelectApplication (0 when none);
// - a transaction whose edition offers no reversal, or whose reversal has no
//   external ID, runs nothing and still ends with (NO, 11022); a failed
//   reversal is logged at error level;
// - a missing result or reader-event handler is skipped;
// - every run ends with exactly one result-handler call: its result, a
//   reader error (the error the reader-event handler gets, handed to the
//   result handler too), its reader's disconnect (the reader layer's "Card
//   reader not connected" error, 788483) or a host cancel; after the ending
//   the run's late callbacks and the gateway's late answer are dropped with
//   a debug line, and nothing more is sent to the reader;
// - one run per reader: a run claims the reader at the card-reader
//   controller; an execute while any run is open is refused at once with
//   the reader layer's busy error ("Card reader busy", 788483) on a later
//   turn of the main queue, and the open run is untouched;
// - a cancel also stops the start (`cancelCheckCard` before the reader's
//   first request) and, when the reader is gone, ends the run at once as
//   cancelled; in the other states without a reader cancel the run ends
//   with the reader's own result;
// - teardown removes only the listeners this workflow subscribed, so two
//   workflows never remove each other's listeners;
// - the ending says what the gateway made of the online request: when the
//   endpoint failed (or its outcome is unknown) the ending is the endpoint's
//   error, never the reader's decline; a reader's decline of a sale the
//   gateway declined (or that never went online) ends (NO, none), a
//   decline; one while the gateway has not answered yet ends with
//   saleOutcomeUnknownError (11027);
// - a sale the gateway approved that the card does not complete (a reader
//   error or decline, a removed card, a disconnect, a cancel) is reversed at
//   once through the edition's reversal: the transaction is stored REVERSED
//   with the reversal's reference, and the ending, after the reversal's
//   answer, is error 11028 (11029 when it could not be reversed) with the
//   reader's reason as its detail; an approval that comes after the run
//   ended is reversed the same way, with no second ending;
// - a refund (any transaction but a sale) that the gateway answered ends
//   with the gateway's outcome: approved (YES, none), declined (NO, none) or
//   the endpoint's error, whatever the reader makes of it afterwards; its
//   approval is never reversed here;
// - a cancel while the gateway has the sale is kept: the reader gets the
//   empty online result whatever the gateway says, an approval is reversed
//   (ending 11028 or 11029, the detail led by the cancel's text) and any
//   other answer ends the run cancelled (888483, CANCELED).
// Card data, the PAN and the online and batch TLVs never reach a log line.
//
// The transaction holds the workflow while it runs; the workflow holds the
// transaction, the terminal and the bus. Handlers hold the workflow weakly,
// except the swipe and online-processing handlers, which keep it alive while
// their listener exists. Main thread only; no lock.
#pragma once

#include "Platform/Records/Value.h"
#include "Trovix/Core/Components/TVXHandlers.h"
#include "Trovix/Core/Reader/TVXReaderRun.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

#include <memory>
#include <string>
#include <vector>

namespace trovix {

class DEROVDeviceEventDispatch;
class TVXDEROVEventListener;
class TVXEmvTransaction;
class TVXTerminal;
class ZAZezovaController;

class TVXDEROVTransactionWorkflow : public TVXTransactionWorkflow,
                                    public TVXReaderRun,
                                    public std::enable_shared_from_this<TVXDEROVTransactionWorkflow> {
public:
    using Listener = std::shared_ptr<TVXDEROVEventListener>;
    using Listeners = std::vector<Listener>;

    // The reader's time-out of each step (the card wait among them), in
    // seconds, as the start configuration gives it.
    static constexpr int kStepTimeoutSeconds = 60;

    // initWithTransaction: the base initialiser; `eventDispatch` = the
    // card-reader controller's bus; `terminal` = the current terminal.
    explicit TVXDEROVTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction);
    ~TVXDEROVTransactionWorkflow() override;

    // Claims the reader, stores both handlers, then starts the reader
    // (startEmv). Refused with the busy error while a run is open.
    void execute(TVXWorkflowResultHandler resultHandler, TVXReaderEventHandler readerEventHandler);
    // The run without reader: the endpoint's answer becomes
    // handler(response's isApproved, error); the handler is not stored.
    void execute(TVXWorkflowResultHandler handler);
    // Stops the reader step named by the state; with the reader gone, ends
    // the run as cancelled. No open run: a debug line.
    void cancelTransaction() override;
    // The controller's word that the run's reader is gone: the run ends with
    // "Card reader not connected".
    void readerDisconnected() override;
    // A reader run is under way (between execute and its one ending).
    bool isRunOpen() const { return open_; }

    // ---- Steps
    void startEmv();
    void setAmount();
    // The host's application choice: an index into the transaction's applications.
    void selectApplication(unsigned index);
    void onRequestFinalConfirm();
    // The start configuration record (EmvStartDataDict).
    platform::Dictionary getDefaultEMVConfiguration() const;

    // ---- Handler attachment, one per awaited callback
    void registerOnRequestFinalConfirmBlock(const Listener& listener);
    void registerOnRequestSetAmountBlock(const Listener& listener);
    void registerOnReturnCheckCardResultBlock(const Listener& listener);
    void registerOnReturnTransactionResultBlock(const Listener& listener);
    void registerOnRequestSelectApplicationBlock(const Listener& listener);
    void registerOnReturnCancelCheckCardResultBlock(const Listener& listener);
    void registerOnReturnReversalDataBlock(const Listener& listener);
    void registerOnRequestOnlineProcessBlock(const Listener& listener);
    void registerOnReturnBatchDataBlock(const Listener& listener);
    void registerOnReturnPinEntryResultBlock(const Listener& listener);
    void registerOnRequestPinEntryBlock(const Listener& listener);
    void registerOnRequestDisplayTextBlock(const Listener& listener);
    void registerOnWaitingForCardBlock(const Listener& listener);
    void registerOnErrorBlock(const Listener& listener);

    // Unsubscribes `listeners`, then every completion and error listener
    // this workflow subscribed, and its notification listeners too when
    // `removeNotificationListeners`.
    void teardown(const Listeners& listeners, bool removeNotificationListeners);

    // Key-value access to unknown keys: ignored, answers null.
    void setValueForUndefinedKey(const platform::Value& value, const std::string& key);
    platform::Value valueForUndefinedKey(const std::string& key) const;

    // The numeric ISO 4217 code of the transaction's currency from the main
    // bundle's "CurrencyCodes" property list; "840" when none is found.
    std::string numericCurrencyCode() const;

    // ---- Fields
    const std::string& currentAction() const { return currentAction_; }
    void setCurrentAction(std::string v) { currentAction_ = std::move(v); }
    const std::shared_ptr<TVXTerminal>& terminal() const { return terminal_; }
    void setTerminal(std::shared_ptr<TVXTerminal> v) { terminal_ = std::move(v); }
    const std::shared_ptr<DEROVDeviceEventDispatch>& eventDispatch() const { return eventDispatch_; }
    const TVXReaderEventHandler& readerEventHandler() const { return readerEventHandler_; }
    void setReaderEventHandler(TVXReaderEventHandler v) { readerEventHandler_ = std::move(v); }
    const TVXWorkflowResultHandler& resultHandler() const { return resultHandler_; }
    void setResultHandler(TVXWorkflowResultHandler v) { resultHandler_ = std::move(v); }

private:
    // Step handlers (the callbacks' bodies).
    void handleSetAmountRequest(TVXDEROVEventListener& listener);
    void handleWaitingForCard(const platform::Array& args);
    void handleDisplayText(const platform::Array& args);
    void handlePinEntryRequest();
    void handlePinEntryResult(const platform::Array& args);
    void handleSelectApplicationRequest(TVXDEROVEventListener& listener, const platform::Array& args);
    void handleFinalConfirmRequest(TVXDEROVEventListener& listener);
    void handleOnlineProcess(const platform::Array& args);
    void handleBatchData(const platform::Array& args);
    void handleReversalData(TVXDEROVEventListener& listener, const platform::Array& args);
    void handleCheckCardResult(TVXDEROVEventListener& listener, const platform::Array& args);
    void handleTransactionResult(TVXDEROVEventListener& listener, const platform::Array& args);
    void handleCancelCheckCardResult(TVXDEROVEventListener& listener);
    void handleError(TVXDEROVEventListener& listener, const platform::Array& args);

    std::shared_ptr<ZAZezovaController> facade() const;
    std::shared_ptr<TVXEmvTransaction> emvTransaction() const;
    Listener sharedListener(TVXDEROVEventListener& listener) const;
    // Subscribes `listeners` to the bus as this workflow's own.
    void subscribe(const Listeners& listeners);
    bool owns(const TVXDEROVEventListener* listener) const;
    // The run's one ending: every listener of the run goes, the reader is
    // given back, then the result handler. A second ending is dropped.
    void finish(bool success, std::shared_ptr<TVXMeaningfulMessage> record);
    // The result handler, once.
    void deliver(bool success, std::shared_ptr<TVXMeaningfulMessage> record);
    // The run's transaction is a sale (approvals of other kinds are never reversed here).
    bool isSale() const;
    // Reverses the gateway's approval of a sale the card did not complete;
    // `report`: the run's ending follows the reversal's answer.
    void reverseApproval(std::shared_ptr<TVXMeaningfulMessage> reason, bool report);
    void readerEvent(std::shared_ptr<TVXMeaningfulMessage> message) const;

    std::string currentAction_;
    std::shared_ptr<TVXTerminal> terminal_;
    std::shared_ptr<DEROVDeviceEventDispatch> eventDispatch_;
    TVXReaderEventHandler readerEventHandler_;
    TVXWorkflowResultHandler resultHandler_;
    // The listeners kept during the host's application choice.
    Listeners choiceListeners_;
    // The listeners this workflow subscribed (the bus holds them).
    std::vector<std::weak_ptr<TVXDEROVEventListener>> owned_;
    bool open_ = false;
    // What the gateway made of this run's online request.
    enum class Online { None, Pending, Approved, Declined, Failed };
    Online online_ = Online::None;
    std::shared_ptr<TVXMeaningfulError> onlineError_;
    // The reader's final result: approved (0) or declined (2).
    bool readerApproved_ = false;
    bool readerDeclined_ = false;
    // The gateway's approval was (or is being) reversed.
    bool reversalSent_ = false;
    // A cancel came while the gateway had the sale.
    bool cancelHeld_ = false;
};

}  // namespace trovix
