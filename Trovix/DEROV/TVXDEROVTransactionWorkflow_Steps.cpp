// The reader steps of the workflow: the listeners each step subscribes, the
// handlers it attaches to them and what each reader callback does.
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVDeviceErrorDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionCompletionEventDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Services/TVXException.h"
#include "Trovix/Core/Terminal/TVXTerminal.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Op = TVXDEROVEventListener::Operation;
using W = TVXDEROVTransactionWorkflow;

namespace {

// Accepts a number held as signed or unsigned. A missing argument, a negative number and a value
// of another type all become 0, so 17 gives 17 while -3 gives 0, and callers read 0 in each of
// those cases.
unsigned unsignedArg(const Array& args, std::size_t i) {
    if (i >= args.size()) return 0;
    if (const auto* u = args[i].ifUnsigned()) return static_cast<unsigned>(*u);
    if (const auto* s = args[i].ifSigned()) return *s < 0 ? 0u : static_cast<unsigned>(*s);
    return 0;
}
// Returns no value for a missing or non-text argument, which keeps that case apart from text that
// is present but empty.
std::optional<std::string> textArg(const Array& args, std::size_t i) {
    if (i >= args.size()) return std::nullopt;
    if (const auto* t = args[i].ifText()) return *t;
    return std::nullopt;
}

// Returns void so that a void handler can log and leave in one statement, as in "return
// dropLate(...)".
void dropLate(const char* what) {
    platform::logDebug(std::string("TVXDEROVTransactionWorkflow: ") + what + " after the run ended dropped");
}

// Attaches a handler that holds the workflow weakly; a callback that comes
// after the run's ending does nothing.
template <class F>
void attachWeak(const W::Listener& listener, Op callback, const std::shared_ptr<W>& workflow, F body) {
    if (!listener) return;
    listener->attachHandler<W>(
        callback, workflow,
        std::function<void(W&, TVXDEROVEventListener&, const Array&)>(
            [body = std::move(body)](W& w, TVXDEROVEventListener& self, const Array& a) {
                // Tested on each call and not at attachment, because the run can close while the
                // listener is still subscribed.
                if (!w.isRunOpen()) return dropLate("a reader callback");
                body(w, self, a);
            }));
}

}  // namespace

// ---------------------------------------------------------------- handler attachment

void W::registerOnRequestFinalConfirmBlock(const Listener& l) {
    // shared_from_this needs the workflow to be owned by a shared_ptr already, so none of these
    // register methods can be used from a constructor.
    attachWeak(l, Op::onRequestFinalConfirm, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array&) { w.handleFinalConfirmRequest(self); });
}
void W::registerOnRequestSetAmountBlock(const Listener& l) {
    attachWeak(l, Op::onRequestSetAmount, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array&) { w.handleSetAmountRequest(self); });
}
void W::registerOnReturnCheckCardResultBlock(const Listener& l) {
    if (!l) return;
    // Holds the workflow for as long as the listener exists.
    auto self = shared_from_this();
    // Attached directly and not through attachWeak, so the null check above and the open-run check
    // inside have to be made here.
    l->attachHandler(Op::onReturnCheckCardResult_cardData_,
                     [self](TVXDEROVEventListener& listener, const Array& args) {
                         if (!self->isRunOpen()) return dropLate("a card-data result");
                         self->handleCheckCardResult(listener, args);
                     });
}
void W::registerOnReturnTransactionResultBlock(const Listener& l) {
    attachWeak(l, Op::onReturnTransactionResult_, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array& a) { w.handleTransactionResult(self, a); });
}
void W::registerOnRequestSelectApplicationBlock(const Listener& l) {
    attachWeak(l, Op::onRequestSelectApplication_, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array& a) { w.handleSelectApplicationRequest(self, a); });
}
void W::registerOnReturnCancelCheckCardResultBlock(const Listener& l) {
    attachWeak(l, Op::onReturnCancelCheckCardResult_, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array&) { w.handleCancelCheckCardResult(self); });
}
// Of the steps below, only onRequestFinalConfirm attaches this handler, since reversal data is
// awaited once the final confirmation has been given.
void W::registerOnReturnReversalDataBlock(const Listener& l) {
    attachWeak(l, Op::onReturnReversalData_, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array& a) { w.handleReversalData(self, a); });
}
void W::registerOnRequestOnlineProcessBlock(const Listener& l) {
    if (!l) return;
    // Holds the workflow for as long as the listener exists.
    auto self = shared_from_this();
    l->attachHandler(Op::onRequestOnlineProcess_, [self](TVXDEROVEventListener&, const Array& args) {
        if (!self->isRunOpen()) return dropLate("an online-processing request");
        self->handleOnlineProcess(args);
    });
}
void W::registerOnReturnBatchDataBlock(const Listener& l) {
    attachWeak(l, Op::onReturnBatchData_, shared_from_this(),
               [](W& w, TVXDEROVEventListener&, const Array& a) { w.handleBatchData(a); });
}
void W::registerOnReturnPinEntryResultBlock(const Listener& l) {
    attachWeak(l, Op::onReturnPinEntryResult_data_, shared_from_this(),
               [](W& w, TVXDEROVEventListener&, const Array& a) { w.handlePinEntryResult(a); });
}
void W::registerOnRequestPinEntryBlock(const Listener& l) {
    attachWeak(l, Op::onRequestPinEntry_, shared_from_this(),
               [](W& w, TVXDEROVEventListener&, const Array&) { w.handlePinEntryRequest(); });
}
void W::registerOnRequestDisplayTextBlock(const Listener& l) {
    attachWeak(l, Op::onRequestDisplayText_, shared_from_this(),
               [](W& w, TVXDEROVEventListener&, const Array& a) { w.handleDisplayText(a); });
}
void W::registerOnWaitingForCardBlock(const Listener& l) {
    attachWeak(l, Op::onWaitingForCard_, shared_from_this(),
               [](W& w, TVXDEROVEventListener&, const Array& a) { w.handleWaitingForCard(a); });
}
void W::registerOnErrorBlock(const Listener& l) {
    attachWeak(l, Op::onError_errorMessage_, shared_from_this(),
               [](W& w, TVXDEROVEventListener& self, const Array& a) { w.handleError(self, a); });
}

// ---------------------------------------------------------------- steps

void W::startEmv() {
    currentAction_ = "startEmv";
    Listener c = std::make_shared<TVXDEROVTransactionCompletionEventDelegate>();
    Listener n = std::make_shared<TVXDEROVTransactionNotificationEventDelegate>();
    Listener e = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    registerOnRequestFinalConfirmBlock(c);
    registerOnRequestSetAmountBlock(c);
    registerOnReturnCheckCardResultBlock(c);
    registerOnReturnTransactionResultBlock(c);
    registerOnRequestSelectApplicationBlock(c);
    registerOnReturnCancelCheckCardResultBlock(c);
    registerOnRequestOnlineProcessBlock(n);
    registerOnReturnBatchDataBlock(n);
    registerOnReturnPinEntryResultBlock(n);
    registerOnRequestPinEntryBlock(n);
    registerOnRequestDisplayTextBlock(n);
    registerOnWaitingForCardBlock(n);
    registerOnErrorBlock(e);
    // Subscribing comes before the facade call, so a callback raised while the reader is starting
    // already finds its handlers. The other steps keep the same order.
    subscribe({c, n, e});
    if (auto f = facade()) f->startEmvWithData(getDefaultEMVConfiguration());
}

// Answers the reader's amount request. The new completion listener takes over the callbacks that
// may follow, including application selection and card data, but not a further amount request.
void W::setAmount() {
    currentAction_ = "setAmount";
    Listener c = std::make_shared<TVXDEROVTransactionCompletionEventDelegate>();
    Listener e = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    registerOnRequestFinalConfirmBlock(c);
    registerOnRequestSelectApplicationBlock(c);
    registerOnReturnCancelCheckCardResultBlock(c);
    registerOnReturnCheckCardResultBlock(c);
    registerOnReturnTransactionResultBlock(c);
    registerOnErrorBlock(e);
    subscribe({c, e});
    const auto& t = transaction();
    // Without a total amount no amount is passed and the facade's own check applies.
    const std::string amount = t && t->totalAmount() ? t->totalAmount()->stringValue() : std::string();
    // Without a transaction the amount is empty text and the currency has no value; both are still
    // passed on.
    const std::optional<std::string> currency = t ? t->currency() : std::nullopt;
    // The arguments follow the order in the method's name: the cashback is fixed at "0" and the
    // transaction type at 0.
    if (auto f = facade())
        f->setAmountCashbackAmountCurrencyCodeTransactionTypeCurrencyCharacters(
            amount, "0", numericCurrencyCode(), 0, TVXDEROVUtility::getCurrencyCharactersForCurrencyCode(currency));
}

// Answers an application request, called either by the host after its chooser was shown or by
// handleSelectApplicationRequest itself. The index is a position in the offered list, starting at
// 0.
void W::selectApplication(unsigned index) {
    // The host may answer long after it was asked; if the run has ended by then, nothing is
    // subscribed or sent.
    if (!open_) return dropLate("an application choice");
    // The listeners kept during the choice give way to the answer's.
    if (eventDispatch_ && !choiceListeners_.empty()) eventDispatch_->removeSubscribers(choiceListeners_);
    // Emptying the list means that a later call does not try to remove the same listeners again.
    choiceListeners_.clear();
    Listener c = std::make_shared<TVXDEROVTransactionCompletionEventDelegate>();
    Listener e = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    registerOnRequestFinalConfirmBlock(c);
    // The reader may ask for the application before it asks for the amount, so the amount request
    // must still be answered after the choice.
    registerOnRequestSetAmountBlock(c);
    registerOnReturnCancelCheckCardResultBlock(c);
    registerOnReturnTransactionResultBlock(c);
    registerOnErrorBlock(e);
    subscribe({c, e});
    if (auto f = facade()) f->selectApplication(static_cast<int>(index));
}

// The last step before the outcome: it listens for a result, a cancelled card read, reversal data
// or an error, then lets the reader go on.
void W::onRequestFinalConfirm() {
    currentAction_ = "onRequestFinalConfirm";
    Listener c = std::make_shared<TVXDEROVTransactionCompletionEventDelegate>();
    Listener e = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    registerOnReturnTransactionResultBlock(c);
    registerOnReturnCancelCheckCardResultBlock(c);
    registerOnReturnReversalDataBlock(c);
    registerOnErrorBlock(e);
    subscribe({c, e});
    // The confirmation is always positive; the host is not consulted at this point.
    if (auto f = facade()) f->sendFinalConfirmResult(true);
}

// ---------------------------------------------------------------- callbacks

void W::handleSetAmountRequest(TVXDEROVEventListener& listener) {
    // The listener that fired is torn down before setAmount subscribes a new one for many of the
    // same callbacks. Handlers that lead to another step pass false here, while those that lead to
    // finish pass true.
    teardown({sharedListener(listener)}, false);
    setAmount();
}

void W::handleWaitingForCard(const Array& args) {
    currentAction_ = "onWaitingForCard:";
    readerEvent(TVXDEROVUtility::messageForCheckCardMode(unsignedArg(args, 0)));
}

void W::handleDisplayText(const Array& args) {
    readerEvent(TVXDEROVUtility::messageForDisplayText(unsignedArg(args, 0)));
}

void W::handlePinEntryRequest() {
    currentAction_ = "onRequestPinEntry:";
    // The PIN method is recorded as soon as the reader asks for it. The cast yields null for a
    // transaction that is not a card transaction, which is then left alone.
    if (auto t = std::dynamic_pointer_cast<TVXCardTransaction>(transaction()))
        t->setCardholderVerificationMethod(TVXCardholderVerificationMethod::PIN);
}

void W::handlePinEntryResult(const Array& args) {
    currentAction_ = "onReturnPinEntryResult:data:";
    // Set without regard to the result code, which only decides the message sent to the
    // reader-event handler.
    if (auto t = std::dynamic_pointer_cast<TVXCardTransaction>(transaction()))
        t->setCardholderVerificationMethod(TVXCardholderVerificationMethod::PIN);
    readerEvent(TVXDEROVUtility::messageForPINEntryResult(unsignedArg(args, 0)));
}

// Records the offered applications, then either hands them to the host's chooser and waits, or
// picks one at once. Both paths continue in selectApplication.
void W::handleSelectApplicationRequest(TVXDEROVEventListener& listener, const Array& args) {
    currentAction_ = "onRequestSelectApplication:";
    Array offered;
    // A missing argument or one that is not a list leaves the offer empty; the names are then
    // empty too, and the automatic path sends index 0.
    if (!args.empty())
        if (const Array* list = args[0].ifArray()) offered = *list;
    std::vector<std::string> names;
    // An entry that is not text becomes an empty name and is not skipped, so positions in both
    // lists stay equal. An offer of "A", 7, "B" gives "A", "", "B", and choosing "B" is still
    // index 2.
    for (const Value& v : offered)
        names.push_back(v.ifText() ? *v.ifText() : std::string());
    auto t = emvTransaction();
    if (t) t->setApplications(names);
    teardown({sharedListener(listener)}, false);

    // While the host chooses, the reader's final result, a cancelled card
    // read or a reader error still end the run.
    Listener c = std::make_shared<TVXDEROVTransactionCompletionEventDelegate>();
    Listener e = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    registerOnReturnTransactionResultBlock(c);
    registerOnReturnCancelCheckCardResultBlock(c);
    registerOnErrorBlock(e);
    // Kept in a member so that selectApplication can unsubscribe them. This is done before the
    // chooser is called, so a host that answers from inside its callback works as well.
    choiceListeners_ = {c, e};
    subscribe(choiceListeners_);

    auto card = std::dynamic_pointer_cast<TVXCardTransaction>(transaction());
    if (card && card->onAccountSelectionRequired()) {
        // The run stays open after this return and moves on when the host calls selectApplication.
        card->onAccountSelectionRequired()(names);
        return;
    }
    // No chooser: the application the automatic choice names (0 when none).
    unsigned index = 0;
    // Compared by value and stopped at the first match, so with duplicates the earliest wins: for
    // "A", "B", "B" and a choice of "B", the index is 1.
    const Value chosen = TVXDEROVUtility::autoSelectApplication(offered);
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (offered[i] == chosen) {
            index = static_cast<unsigned>(i);
            break;
        }
    selectApplication(index);
}

void W::handleFinalConfirmRequest(TVXDEROVEventListener& listener) {
    teardown({sharedListener(listener)}, false);
    onRequestFinalConfirm();
}

// Passes the reader's online request to the gateway and the gateway's answer back to the reader.
// The run does not finish here; the reader's own transaction result does that later.
void W::handleOnlineProcess(const Array& args) {
    currentAction_ = "onRequestOnlineProcess:";
    if (auto t = emvTransaction()) t->setOnlineTransactionEmvPayload(textArg(args, 0));
    auto endpoint = terminal_ ? terminal_->endpoint() : nullptr;
    auto f = facade();
    if (!endpoint || !transaction()) {
        // Nothing to ask: the reader gets an empty online result.
        if (f) f->sendOnlineProcessResult(std::nullopt);
        // On this path online_ keeps its former value, as no request was made.
        return;
    }
    // Set before submitting, so that an answer delivered during the call is not overwritten by
    // Pending.
    online_ = Online::Pending;
    // A request in flight does not by itself keep the workflow alive, unlike the one in
    // handleCheckCardResult, whose answer has to reach finish.
    std::weak_ptr<W> weak = weak_from_this();
    endpoint->submitTransaction(transaction(), [weak](std::shared_ptr<TVXGatewayResponse> response,
                                                      std::shared_ptr<TVXMeaningfulError> error) {
        auto w = weak.lock();
        if (!w) return;
        const bool approved = response && response->isApproved();
        // Approval is looked at first, so an approved response counts as approved even beside an
        // error, and that error is discarded. Without approval, an error means Failed and its
        // absence means Declined.
        w->online_ = approved ? Online::Approved : error ? Online::Failed : Online::Declined;
        w->onlineError_ = approved ? nullptr : error;
        if (!w->isRunOpen()) {
            // The run ended meanwhile (its reader went, or it was cancelled):
            // nothing more goes to the reader, and an approval nobody will
            // complete is undone.
            dropLate("the gateway's answer");
            // Each condition rules out a reversal that is not due: the transaction is no sale, the
            // reader did approve it, or handleReversalData has already sent one. A sale cancelled
            // while Pending and approved afterwards passes all of them and is reversed.
            if (approved && w->isSale() && !w->readerApproved_ && !w->reversalSent_) w->reverseApproval(nullptr, false);
            return;
        }
        auto f = w->facade();
        if (!f) return;
        // A cancelled sale is not completed: the reader gets the empty result.
        if (approved && !w->cancelHeld_) f->sendOnlineProcessResult(response->getEmvPayload());
        else f->sendOnlineProcessResult(std::nullopt);
    });
}

// Stores the reader's batch data on the terminal response without ending the run.
// handleTransactionResult later picks up the same response object and adds the outcome to it.
void W::handleBatchData(const Array& args) {
    currentAction_ = "onReturnBatchData:";
    const std::string batch = textArg(args, 0).value_or(std::string());
    auto t = emvTransaction();
    if (!t) return;
    if (!t->terminalResponse()) t->setTerminalResponse(std::make_shared<TVXTerminalResponse>());
    const auto& response = t->terminalResponse();
    std::string combined;
    Dictionary decoded;
    // With no facade nothing is decoded, and the batch data is stored as empty text.
    if (auto f = facade()) decoded = f->decodeTlv(batch);
    for (const auto& [key, value] : decoded) {
        const std::string* text = value.ifText();
        // This key is a name and not a tag, so it is handled before the tag comparison. A value
        // that is not text clears the stored one.
        if (key == "batchKsn") {
            response->setBatchDataKsn(text ? std::optional<std::string>(*text) : std::nullopt);
            continue;
        }
        std::string lower = key;
        // The cast to unsigned char is required because tolower is undefined for negative char
        // values. Lowering the key lets "4F" and "4f" match alike.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // In EMV both tags carry an application identifier: 4f the card's, 9f06 the terminal's.
        // The value found under 4f is added again as 9f06.
        if (lower == "4f" && text) combined += TVXDEROVUtility::appendTLV(batch, "9f06", *text);
    }
    response->setBatchData(combined);
}

void W::handleReversalData(TVXDEROVEventListener& listener, const Array& args) {
    currentAction_ = "reversalData:";
    auto keep = shared_from_this();  // the teardown may drop the last holder
    // Stored before createReversal is called, so the reader's data is already on the transaction
    // when the reversal is made from it.
    if (auto t = emvTransaction()) t->setOfflineTransactionEmvPayload(textArg(args, 0));
    std::shared_ptr<TVXTransaction> reversal;
    if (transaction()) {
        try {
            reversal = transaction()->createReversal();
        } catch (const TVXException& ex) {
            // An edition without a reversal (or one that cannot make it):
            // nothing to run, the sale is still reported reversed.
            platform::logError(ex.name() == "MethodNotImplementedException"
                                   ? std::string("The reader reversed the sale; this edition offers no reversal to send")
                                   : "The reader reversed the sale; its reversal could not be made: " + ex.name());
        }
    }
    // A reversal with no external ID is not executed, though the run still ends below as reversed.
    if (reversal && !NSStringHelper::isEmptyOrNull(reversal->externalID())) {
        // Raised before execute, so that a late gateway approval arriving in handleOnlineProcess
        // does not start a second reversal.
        reversalSent_ = true;
        // The ending does not wait for this request; its failure is only logged and does not
        // change what finish reports.
        reversal->execute([](TVXTransactionStatus, std::shared_ptr<TVXMeaningfulError> error) {
            if (error) platform::logError("The reversal of a reader-reversed sale failed: error " + std::to_string(error->code()));
        });
    }
    teardown({sharedListener(listener)}, true);
    finish(false, TVXErrorHandlerService::translateSaleReversedError());
}

// Handles a card read that yields card data directly: the reader part is over, and the gateway's
// answer alone ends the run.
void W::handleCheckCardResult(TVXDEROVEventListener& listener, const Array& args) {
    currentAction_ = "onReturnCheckCardResult:cardData:";
    auto keep = shared_from_this();
    teardown({sharedListener(listener)}, true);
    // Whatever the check-card result, the card data that came with it is submitted.
    std::optional<Dictionary> card;
    // The card data is the second argument. If it is absent or not a dictionary, a swipe
    // transaction receives no value, replacing whatever it held.
    if (args.size() > 1)
        if (const Dictionary* d = args[1].ifDictionary()) card = *d;
    if (auto swipe = std::dynamic_pointer_cast<TVXSwipeTransaction>(transaction())) swipe->setEncryptedSwipe(card);
    auto endpoint = terminal_ ? terminal_->endpoint() : nullptr;
    if (!endpoint || !transaction()) {
        finish(false, TVXErrorHandlerService::validationFailedError());
        return;
    }
    // Capturing keep holds the workflow until the gateway answers, as the teardown may have
    // released the other holders. A decline without an error finishes as unsuccessful with a null
    // error.
    endpoint->submitTransaction(transaction(), [keep](std::shared_ptr<TVXGatewayResponse> response,
                                                      std::shared_ptr<TVXMeaningfulError> error) {
        keep->finish(response && response->isApproved(), std::move(error));
    });
}

// Turns the reader's final code into the terminal response, the outcome flags and the ending. For
// code 2 the response is not approved and readerDeclined_ is set, yet the run finishes with true
// and the message, provided that message is not itself an error.
void W::handleTransactionResult(TVXDEROVEventListener& listener, const Array& args) {
    currentAction_ = "onReturnTransactionResult:";
    auto keep = shared_from_this();
    teardown({sharedListener(listener)}, true);
    const unsigned r = unsignedArg(args, 0);
    auto t = emvTransaction();
    // Reuses the response that handleBatchData may have filled, so its batch data is kept beside
    // the status set here.
    std::shared_ptr<TVXTerminalResponse> response =
        t && t->terminalResponse() ? t->terminalResponse() : std::make_shared<TVXTerminalResponse>();
    auto message = TVXDEROVUtility::messageForTransactionResult(r);
    response->setStatus(message ? message->title() : std::nullopt);
    response->setDetail(message);
    response->setApproved(r == 0);
    // Both flags are set before finish, so they are in place when the run closes; a gateway answer
    // arriving afterwards reads readerApproved_ to decide on a reversal.
    readerApproved_ = r == 0;
    readerDeclined_ = r == 2;
    // These three codes also cancel the transaction itself; the isCancelled test avoids cancelling
    // one that the host has already cancelled.
    if ((r == 3 || r == 17 || r == 18) && transaction() && !transaction()->isCancelled()) transaction()->cancel();
    if (t) t->setTerminalResponse(response);
    // The kind of message decides first: if it is an error the run fails, whatever the code. A
    // null message casts to null and falls through to the code test.
    if (auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(message)) {
        finish(false, error);
    } else if (r == 2) {
        finish(true, message);
    } else {
        finish(true, nullptr);
    }
}

void W::handleCancelCheckCardResult(TVXDEROVEventListener& listener) {
    currentAction_ = "onReturnCancelCheckCardResult:";
    auto keep = shared_from_this();
    teardown({sharedListener(listener)}, true);
    // Uses the message of transaction result 17, one of the codes that handleTransactionResult
    // treats as a cancellation, converted to an error so that the ending carries one.
    finish(false, TVXDEROVUtility::errorFromMessage(TVXDEROVUtility::messageForTransactionResult(17)));
}

void W::handleError(TVXDEROVEventListener& listener, const Array& args) {
    auto keep = shared_from_this();
    teardown({sharedListener(listener)}, true);
    // The reader-event handler hears it as ever; it is also the run's ending.
    auto error = TVXDEROVUtility::errorForDEROVErrorType(unsignedArg(args, 0));
    // Sent before finish, so the event handler hears of the error before the run's ending; both
    // receive the same error object.
    readerEvent(error);
    finish(false, error);
}

}  // namespace trovix
