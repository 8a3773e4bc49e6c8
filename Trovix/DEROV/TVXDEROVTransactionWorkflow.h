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
// the whole run. Teardown removes by listener kind, so two workflows running
// at once remove each other's listeners.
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
// - the result handler is called at most once per run.
// Card data, the PAN and the online and batch TLVs never reach a log line.
//
// The transaction holds the workflow while it runs; the workflow holds the
// transaction, the terminal and the bus. Handlers hold the workflow weakly,
// except the swipe and online-processing handlers, which keep it alive while
// their listener exists. Main thread only; no lock.
#pragma once

#include "Platform/Records/Value.h"
#include "Trovix/Core/Components/TVXHandlers.h"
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
                                    public std::enable_shared_from_this<TVXDEROVTransactionWorkflow> {
public:
    using Listener = std::shared_ptr<TVXDEROVEventListener>;
    using Listeners = std::vector<Listener>;

    // initWithTransaction: the base initialiser; `eventDispatch` = the
    // card-reader controller's bus; `terminal` = the current terminal.
    explicit TVXDEROVTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction);
    ~TVXDEROVTransactionWorkflow() override;

    // Stores both handlers, then starts the reader (startEmv).
    void execute(TVXWorkflowResultHandler resultHandler, TVXReaderEventHandler readerEventHandler);
    // The run without reader: the endpoint's answer becomes
    // handler(response's isApproved, error); the handler is not stored.
    void execute(TVXWorkflowResultHandler handler);
    // Stops the reader step named by the state.
    void cancelTransaction() override;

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

    // Unsubscribes `listeners`, then every completion and error listener on
    // the bus, and the notification listeners too when `removeNotificationListeners`.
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
    void report(bool success, std::shared_ptr<TVXMeaningfulMessage> record);
    void readerEvent(std::shared_ptr<TVXMeaningfulMessage> message) const;

    std::string currentAction_;
    std::shared_ptr<TVXTerminal> terminal_;
    std::shared_ptr<DEROVDeviceEventDispatch> eventDispatch_;
    TVXReaderEventHandler readerEventHandler_;
    TVXWorkflowResultHandler resultHandler_;
    // The listeners kept during the host's application choice.
    Listeners choiceListeners_;
    bool reported_ = false;
};

}  // namespace trovix
