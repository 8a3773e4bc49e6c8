/*
 * Runs the life of a card reader run: claiming the reader, cancelling, removing listeners and
 * choosing the one ending. execute() claims the reader and resets the run's state before
 * startEmv(); the endings through cancel and disconnect meet in finish(), which weighs the
 * reader's verdict against the gateway's answer in online_. The flag open_ separates a live run
 * from late callbacks. Listeners sit on the shared event bus, while owned_ records weakly which of
 * them belong to this workflow. The start configuration and the currency look-up are built from
 * the transaction on each call.
 */
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Resources/PropertyList.h"
#include "Platform/Text/Date.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVDeviceErrorDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionCompletionEventDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

#include <algorithm>

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Gives "60", the text form in which the start configuration carries its five time-outs.
const std::string kStepTimeout = std::to_string(TVXDEROVTransactionWorkflow::kStepTimeoutSeconds);

// Returns the base pointer type so that listeners of different kinds fit into one Listeners
// vector; L must derive from TVXDEROVEventListener and be default-constructible.
template <class L>
std::shared_ptr<TVXDEROVEventListener> makeListener() {
    return std::make_shared<L>();
}

// Sorts by the listener's runtime type. With withNotifications false, a listener that is only a
// notification delegate does not match and so survives a teardown between steps.
bool isKind(const TVXDEROVEventListener* l, bool withNotifications) {
    return dynamic_cast<const TVXDEROVTransactionCompletionEventDelegate*>(l) ||
           dynamic_cast<const TVXDEROVDeviceErrorDelegate*>(l) ||
           (withNotifications && dynamic_cast<const TVXDEROVTransactionNotificationEventDelegate*>(l));
}

}  // namespace

// The terminal and the bus are taken once, here; a later change of the current terminal does not
// reach this workflow unless setTerminal() is called. The shared card-reader controller must
// already be available, since it is dereferenced at once.
TVXDEROVTransactionWorkflow::TVXDEROVTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction)
    : TVXTransactionWorkflow(std::move(transaction)),
      terminal_(TrovixTerminal::currentInstance()),
      eventDispatch_(TVXCardReaderController::sharedController()->eventDispatch()) {}

TVXDEROVTransactionWorkflow::~TVXDEROVTransactionWorkflow() = default;

// Asked of the controller on each call rather than stored, so callers must test the result for
// null each time, as cancelTransaction() does.
std::shared_ptr<ZAZezovaController> TVXDEROVTransactionWorkflow::facade() const {
    return TVXCardReaderController::sharedController()->getZAZezovaControllerInstance();
}

// Null when there is no transaction or when it is not a TVXEmvTransaction.
std::shared_ptr<TVXEmvTransaction> TVXDEROVTransactionWorkflow::emvTransaction() const {
    return std::dynamic_pointer_cast<TVXEmvTransaction>(transaction());
}

// Handlers receive a plain reference; this finds the owning pointer for it among the bus's current
// subscribers. Once the listener has been unsubscribed the answer is null, even if the object
// still lives.
TVXDEROVTransactionWorkflow::Listener TVXDEROVTransactionWorkflow::sharedListener(
    TVXDEROVEventListener& listener) const {
    if (!eventDispatch_) return nullptr;
    for (const auto& l : eventDispatch_->getSubscribers())
        if (l.get() == &listener) return l;
    return nullptr;
}

void TVXDEROVTransactionWorkflow::subscribe(const Listeners& listeners) {
    if (!eventDispatch_) return;
    // Ownership is recorded before the bus learns of the listeners, so teardown() can already
    // recognise them when the first event arrives.
    for (const auto& l : listeners)
        if (l) owned_.push_back(l);
    eventDispatch_->addSubscribers(listeners);
}

// Compares through the locked weak pointer, so an expired entry cannot match a new listener that
// happens to reuse the old address.
bool TVXDEROVTransactionWorkflow::owns(const TVXDEROVEventListener* listener) const {
    for (const auto& w : owned_)
        if (auto l = w.lock(); l && l.get() == listener) return true;
    return false;
}

void TVXDEROVTransactionWorkflow::finish(bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
    if (!open_) {
        // Two final callbacks under one delivery snapshot, or a late answer.
        platform::logDebug("TVXDEROVTransactionWorkflow: a second ending of a run that is over dropped");
        return;
    }
    // Closed before anything else runs, so a call back into finish() from the teardown or a
    // handler is dropped by the check above.
    open_ = false;
    auto keep = shared_from_this();  // the teardown may drop the last holder
    teardown({}, true);
    // The reader is released before any handler call, so a handler is not run while this workflow
    // still claims the reader.
    TVXCardReaderController::sharedController()->endReaderRun(this);
    // A non-sale with no gateway answer yet, None or Pending, falls through to the rules below.
    if (!isSale() && (online_ == Online::Approved || online_ == Online::Declined || online_ == Online::Failed)) {
        // A refund's outcome is the gateway's: the reader's verdict on the
        // gateway's answer, or its loss afterwards, does not undo it.
        if (online_ == Online::Approved) return deliver(true, nullptr);
        return deliver(false, online_ == Online::Failed ? onlineError_ : nullptr);
    }
    // A held cancel loses to a reader approval. Otherwise a gateway approval is reversed with the
    // cancel as its reason, and any other gateway state ends as cancelled. For example,
    // cancelHeld_ with Online::Declined delivers the cancel error, not a plain decline.
    if (cancelHeld_ && !readerApproved_) {
        const auto cancelled = TVXDEROVUtility::errorFromMessage(TVXDEROVUtility::messageForTransactionResult(17));
        if (online_ == Online::Approved && !reversalSent_) return reverseApproval(cancelled, true);
        if (online_ != Online::Approved) return deliver(false, cancelled);
    }
    if (!readerApproved_) {
        // Approved at the gateway, not completed at the card: undone first.
        if (online_ == Online::Approved && !reversalSent_) return reverseApproval(std::move(record), true);
        // The endpoint's error outranks whatever the reader reported, so a failed request does not
        // look like a card decline.
        if (online_ == Online::Failed) return deliver(false, onlineError_);
        // The reader gave up before the gateway answered: whether the card
        // was charged is not known yet (a late approval is reversed).
        if (readerDeclined_ && online_ == Online::Pending)
            return deliver(false, TVXErrorHandlerService::saleOutcomeUnknownError());
        // Failed and Pending have left by now, so this covers None and Declined. The missing
        // record marks a plain decline rather than an error.
        if (readerDeclined_ && online_ != Online::Approved) return deliver(false, nullptr);
    }
    // Reached by a reader approval, or by a reader error or disconnect that no rule above claimed.
    // A disconnect before going online, for instance, passes its own error through unchanged.
    deliver(success, std::move(record));
}

// Without a transaction the answer is false, so finish() then treats the run as a non-sale.
bool TVXDEROVTransactionWorkflow::isSale() const {
    return transaction() && transaction()->transactionType() == TVXTransactionType::SALE;
}

// The single call rests on the open_ check in finish(), not on anything here; a new caller must
// keep to that one ending.
void TVXDEROVTransactionWorkflow::deliver(bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
    if (resultHandler_) resultHandler_(success, std::move(record));
}

void TVXDEROVTransactionWorkflow::reverseApproval(std::shared_ptr<TVXMeaningfulMessage> reason, bool report) {
    // Set before the request goes out, so a finish() that runs meanwhile does not send a second
    // reversal.
    reversalSent_ = true;
    auto sale = transaction();
    if (!sale) {
        platform::logError("TVXDEROVTransactionWorkflow: an approved sale the card did not complete has no reversal");
        if (report) deliver(false, TVXErrorHandlerService::saleApprovalNotReversedError(reason));
        return;
    }
    platform::logWarning("TVXDEROVTransactionWorkflow: the card did not complete an approved sale; reversing it");
    // The callback keeps the workflow alive until the reversal answers, because the result handler
    // is stored in it. It also holds the sale itself, so a later setTransaction() does not affect
    // this reversal.
    auto keep = shared_from_this();
    sale->reverseApproval([keep, sale, reason, report](bool reversed, std::optional<std::string>) {
        if (!reversed) platform::logError("TVXDEROVTransactionWorkflow: the reversal of an approved sale failed");
        // With report false the outcome is only logged, as the run has already had its ending.
        // With report true the result handler waits for this answer.
        if (report)
            keep->deliver(false, reversed ? TVXErrorHandlerService::saleApprovalReversedError(reason)
                                          : TVXErrorHandlerService::saleApprovalNotReversedError(reason));
    });
}

void TVXDEROVTransactionWorkflow::readerEvent(std::shared_ptr<TVXMeaningfulMessage> message) const {
    if (readerEventHandler_) readerEventHandler_(std::move(message));
}

// ---------------------------------------------------------------- runs

void TVXDEROVTransactionWorkflow::execute(TVXWorkflowResultHandler resultHandler,
                                          TVXReaderEventHandler readerEventHandler) {
    // shared_from_this() requires that a shared_ptr already owns the workflow; on a stack object
    // it would throw.
    if (!TVXCardReaderController::sharedController()->beginReaderRun(shared_from_this())) {
        // One run per reader: the open run (this one or another) is left as it is.
        platform::logWarning("TVXDEROVTransactionWorkflow: a reader run is open; this run is refused");
        if (resultHandler) {
            auto busy = TVXDEROVUtility::errorForDEROVErrorType(ZAZezovaErrorType_DeviceBusy);
            // Posted instead of called directly, so the handler does not run inside the caller's
            // own execute() call.
            platform::Scheduler::current()->mainQueue().post(
                [resultHandler = std::move(resultHandler), busy] { resultHandler(false, busy); });
        }
        return;
    }
    // Stored only after the claim succeeds; otherwise a refused second execute() would overwrite
    // the handlers of the run still open.
    resultHandler_ = std::move(resultHandler);
    readerEventHandler_ = std::move(readerEventHandler);
    open_ = true;
    online_ = Online::None;
    onlineError_ = nullptr;
    // Flags left from an earlier run of the same object would steer finish() wrongly: an old
    // reversalSent_, for example, would suppress a needed reversal.
    readerApproved_ = readerDeclined_ = reversalSent_ = cancelHeld_ = false;
    currentAction_ = "execute:cardReaderEvent:";
    startEmv();
}

// Makes no claim on the reader and leaves open_ alone, so cancelTransaction() finds no open run on
// its account and finish() plays no part in its result.
void TVXDEROVTransactionWorkflow::execute(TVXWorkflowResultHandler handler) {
    currentAction_ = "execute:";
    auto endpoint = terminal_ ? terminal_->endpoint() : nullptr;
    if (!endpoint || !transaction()) {
        if (handler) handler(false, TVXErrorHandlerService::validationFailedError());
        return;
    }
    endpoint->submitTransaction(transaction(), [handler](std::shared_ptr<TVXGatewayResponse> response,
                                                         std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(response && response->isApproved(), std::move(error));
    });
}

// The step to stop is chosen by comparing currentAction_ with fixed strings, so renaming an action
// where it is set means changing it here as well. With a reader present this only sends or records
// the request; open_ stays true until an ending arrives.
void TVXDEROVTransactionWorkflow::cancelTransaction() {
    if (!open_) {
        platform::logDebug("TVXDEROVTransactionWorkflow: cancel with no open run; nothing to cancel");
        return;
    }
    auto f = facade();
    // A facade object alone is not enough: with no reader connected, no answer would come to end
    // the run.
    if (!f || !TVXCardReaderController::sharedController()->isReaderConnected()) {
        // Nobody to tell: the run ends here.
        finish(false, TVXDEROVUtility::errorFromMessage(TVXDEROVUtility::messageForTransactionResult(17)));
        return;
    }
    // The reader's answer (a cancelled card read, a Canceled result or an
    // error at the command's deadline) ends the run.
    if (currentAction_ == "setAmount") f->cancelSetAmount();
    else if (currentAction_ == "onWaitingForCard:") f->cancelCheckCard();
    else if (currentAction_ == "onRequestPinEntry:") f->cancelPinEntry();
    else if (currentAction_ == "onRequestSelectApplication:") f->cancelSelectApplication();
    // Before the reader's first request the start is a card check under way.
    else if (currentAction_ == "startEmv") f->cancelCheckCard();
    else if (online_ == Online::Pending) {
        // The gateway has the sale: the cancel waits for its answer, and an
        // approval is undone rather than completed.
        cancelHeld_ = true;
        platform::logDebug("TVXDEROVTransactionWorkflow: cancel kept until the gateway answers");
    } else platform::logDebug("TVXDEROVTransactionWorkflow: cancel in " + currentAction_ +
                              ": the reader goes on to its own result");
}

void TVXDEROVTransactionWorkflow::readerDisconnected() {
    if (!open_) {
        platform::logDebug("TVXDEROVTransactionWorkflow: reader disconnected after the run ended");
        return;
    }
    // This error is not always what the host receives. If the gateway has approved a sale that the
    // reader has not, finish() reverses it and passes the error on as the reason.
    finish(false, TVXDEROVUtility::errorForDEROVErrorType(ZAZezovaErrorType_CommLinkUninitialized));
}

// ---------------------------------------------------------------- configuration

std::string TVXDEROVTransactionWorkflow::numericCurrencyCode() const {
    // Also the answer when the list cannot be found or read, its root is not an array, or the
    // matching row has no CcyNbr.
    static const std::string kDefault = "840";
    const auto& t = transaction();
    if (!t || !t->currency()) return kDefault;
    auto bundle = platform::Bundle::mainBundle();
    const auto path = bundle ? bundle->pathForResource("CurrencyCodes", "plist") : std::nullopt;
    if (!path) return kDefault;
    const auto root = platform::PropertyList::readFile(*path);
    const Array* rows = root ? root->ifArray() : nullptr;
    if (!rows) return kDefault;
    for (const Value& row : *rows) {
        const Dictionary* d = row.ifDictionary();
        if (!d) continue;
        const auto ccy = d->text("Ccy");
        // Codes are compared exactly as text. A transaction in "EUR" whose row holds CcyNbr "978"
        // gives "978"; rows that are not dictionaries or have no Ccy are passed over.
        if (!ccy || ccy.value() != *t->currency()) continue;
        // The first matching row decides.
        const auto number = d->text("CcyNbr");
        return number ? number.value() : kDefault;
    }
    return kDefault;
}

Dictionary TVXDEROVTransactionWorkflow::getDefaultEMVConfiguration() const {
    const auto& t = transaction();
    std::optional<std::string> currency = t ? t->currency() : std::nullopt;
    // Stays 0 when no reader is connected; otherwise it follows the card interface of the
    // connected reader.
    unsigned checkCardMode = 0;
    if (auto reader = TVXCardReaderController::sharedController()->connectedReader())
        checkCardMode = TVXDEROVUtility::getCheckCardModeFromCardInterface(reader->cardInterface());
    // terminalTime is the moment of this call, so the record should be built afresh for each start
    // and not kept.
    Dictionary config{
        {"terminalTime", NSDateHelper::terminalDateString(platform::Date::now())},
        {"checkCardTimeout", kStepTimeout},
        {"setAmountTimeout", kStepTimeout},
        {"selectApplicationTimeout", kStepTimeout},
        {"onlineProcessTimeout", kStepTimeout},
        {"pinEntryTimeout", kStepTimeout},
        {"emvOption", Value(static_cast<unsigned>(1))},
        {"transactionType", Value(static_cast<unsigned>(0))},
        {"cashbackAmount", "0"},
        {"disableQuickChip", Value(1)},
        {"currencyCharacters", TVXDEROVUtility::getCurrencyCharactersForCurrencyCode(currency)},
        {"currencyCode", numericCurrencyCode()},
        {"checkCardMode", Value(checkCardMode)},
    };
    // Without a total the "amount" key is left out altogether rather than sent as zero.
    if (t && t->totalAmount()) config.set("amount", t->totalAmount()->stringValue());
    return config;
}

// ---------------------------------------------------------------- listeners

void TVXDEROVTransactionWorkflow::teardown(const Listeners& listeners, bool removeNotificationListeners) {
    // Without a bus nothing changes at all, not even choiceListeners_ or owned_.
    if (!eventDispatch_) return;
    // Listeners passed in go whatever their kind or owner; the ownership test applies only to the
    // sweep below.
    for (const auto& l : listeners) eventDispatch_->removeSubscriber(l);
    // Only this workflow's own: another run's listeners stay.
    Listeners collected;
    for (const auto& l : eventDispatch_->getSubscribers())
        if (isKind(l.get(), removeNotificationListeners) && owns(l.get())) collected.push_back(l);
    // Removal waits until the sweep is done, so the subscriber list is not changed while it is
    // being walked.
    eventDispatch_->removeSubscribers(collected);
    if (removeNotificationListeners) choiceListeners_.clear();
    // Forget what the bus no longer holds.
    const auto subscribed = eventDispatch_->getSubscribers();
    // Drops entries that are dead or off the bus. A notification listener spared by this call
    // stays in owned_, which lets the final teardown from finish() still find and remove it.
    std::erase_if(owned_, [&](const std::weak_ptr<TVXDEROVEventListener>& w) {
        auto l = w.lock();
        return !l || std::find(subscribed.begin(), subscribed.end(), l) == subscribed.end();
    });
}

// A write to an unknown key leaves no trace: valueForUndefinedKey() still answers a null Value for
// it afterwards.
void TVXDEROVTransactionWorkflow::setValueForUndefinedKey(const Value&, const std::string&) {}

Value TVXDEROVTransactionWorkflow::valueForUndefinedKey(const std::string&) const { return Value(); }

}  // namespace trovix
