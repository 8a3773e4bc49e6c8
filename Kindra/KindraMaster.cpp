/*
 * Runs one swiped card read at a time for the host. doReadCard stores the amounts, sets the SDK up
 * if that is still to be done, and goes on to doCardProcessing when a reader is connected;
 * otherwise the connected callback can call it later with the same stored record. The transaction
 * reports back through didCompleteCardProcess or didReceiveReaderIssue, while the card-wait timer
 * or cancelCardRead can end the read from this side. Starting, cancelling and timing out all check
 * apiTransaction_ and its isReadOpen state first.
 */
#include "Kindra/KindraMaster.h"

#include "Kindra/KindraEMVTransaction.h"
#include "Kindra/KindraEndpoint.h"
#include "Kindra/KindraGlobals.h"
#include "Kindra/KindraMasterDelegate.h"
#include "Kindra/KindraSharedAttr.h"
#include "Kindra/KindraTerminal.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/UserDefaults.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"
#include "Trovix/Trovix.h"

#include <algorithm>
#include <cctype>

namespace kindra {

namespace {

using trovix::TVXCardReaderController;

// The record's amount as the SDK's, rounded half-to-even to two places; 0
// when the entry is absent or not a double.
std::shared_ptr<trovix::TVXAmount> amountOf(const platform::Dictionary& record, const char* key) {
    const platform::Value* v = record.get(key);
    const double* d = v ? v->ifDouble() : nullptr;
    return trovix::TVXAmount::amountWithDouble(d ? *d : 0.0);
}

std::string lowerCased(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::shared_ptr<KindraMaster> KindraMaster::sharedInstance() {
    // Never destroyed: the master and its current transaction hold each
    // other, and reader callbacks may still reach it while the process ends.
    static std::shared_ptr<KindraMaster>* const instance = new std::shared_ptr<KindraMaster>(new KindraMaster());
    return *instance;
}

KindraMaster::KindraMaster()
    : trovixSDK_(std::make_shared<trovix::Trovix>()),
      notificationCenter_(&platform::NotificationCenter::defaultCenter()) {
    KindraEMVTransaction::registerCodedClass();
}

KindraMaster::~KindraMaster() = default;

// ---------------------------------------------------------------- card read

void KindraMaster::doReadCard(double total, double tax, double tip, const std::string& currency,
                              const std::string& url) {
    if (isReading()) {
        // The open read keeps its record; one swipe gives one card record.
        platform::logWarning("KindraMaster: a card read is open; this read is refused");
        reportIssue("A card read is already in progress", transactionFailed);
        return;
    }
    // Must come before initTerminal, which builds the gateway URL from it. Once the set-up is
    // done, a new URL is stored here but no longer reaches the terminal.
    sharedURL = url;
    platform::Dictionary record{{"total", total}, {"currency", currency}, {"tax", tax}, {"tip", tip}};
    postFlow("Accept card reader");
    // Replaces the whole record, so the "payment" entry of an earlier read does not stay in it.
    gatewayDict_ = std::move(record);
    // An absent flag counts as not set up. initTerminal clears the flag again when no serial
    // number is saved, which is what brings the next read back here.
    if (!terminalInit_.value_or(false) && !initTerminal()) return;
    if (!isBridgeTerminalCurrent()) {
        // Another terminal holds the SDK: its endpoint is a real gateway.
        platform::logError("KindraMaster: the SDK's terminal is not the bridge terminal; no card read");
        reportIssue("Card reader terminal is not the bridge terminal", transactionFailed);
        return;
    }
    if (TVXCardReaderController::sharedController()->isReaderConnected()) {
        postFlow("Card reader is connected");
        doCardProcessing();
    } else {
        // The delegate is not told in this case; only the two notifications go out. The record
        // stays in gatewayDict_, and once subscribeToReader has run, a later connection starts the
        // read with it.
        postFlow("Card reader is not connected");
        postStatus(cardReaderNotConnected);
    }
}

bool KindraMaster::initTerminal() {
    // Set before postFlow, whose observers run inside the call: one that calls doReadCard from
    // there does not start a second set-up.
    terminalInit_ = true;
    postFlow("Initialize terminal");
    const auto serial =
        platform::UserDefaults::standardUserDefaults().stringForKey(KindraSharedAttr::cardReaderSerialNumberKey);
    if (!serial || serial.value().empty()) {
        // Nothing to set the terminal up with: the next read tries again.
        terminalInit_.reset();
        platform::logError("KindraMaster: no card reader serial number saved; terminal not set up");
        reportIssue("Card reader serial number is not saved", transactionFailed);
        return false;
    }
    auto terminal = std::make_shared<KindraTerminal>();
    terminal->setEndpoint(std::make_shared<KindraEndpoint>());
    // A base URL ending in "/merchant" gives one ending in "/merchant/txns"; an absent one gives
    // just "/txns".
    const std::string gatewayURL = sharedURL.value_or(std::string()) + "/txns";
    terminal->assignTerminalID(serial.value(), serial.value(), gatewayURL);
    // Kept apart from the SDK object, because the one returned on the next line may still hold a
    // terminal it was given earlier, and isBridgeTerminalCurrent has to tell the two apart.
    bridgeTerminal_ = terminal;
    trovixSDK_ = trovix::Trovix::initializeWithTerminal(terminal);
    // A terminal installed before the bridge's is never authenticated here.
    if (isBridgeTerminalCurrent()) authenticateCardReader();
    // True means that the set-up ran, not that the bridge's terminal was accepted; doReadCard
    // checks that next.
    return true;
}

bool KindraMaster::isBridgeTerminalCurrent() const {
    // Compares the objects themselves, not their identifiers. Without the null check on
    // bridgeTerminal_, two absent terminals would count as equal before the set-up.
    return bridgeTerminal_ && trovixSDK_ && trovixSDK_->terminal() == bridgeTerminal_;
}

void KindraMaster::authenticateCardReader() {
    auto terminal = trovixSDK_ ? trovixSDK_->terminal() : nullptr;
    if (!terminal) return;
    std::weak_ptr<KindraMaster> weak = weak_from_this();
    // KindraTerminal calls this handler before authenticate returns, so on the first read the
    // subscriptions, if needed, are in place before doReadCard asks whether a reader is connected.
    terminal->authenticate([weak](bool success, std::shared_ptr<trovix::TVXMeaningfulError> error) {
        auto self = weak.lock();
        if (!self || error) return;
        if (!success) {
            self->postFlow("terminal authentication failed");
            return;
        }
        if (!TVXCardReaderController::sharedController()->isReaderConnected()) self->subscribeToReader();
    });
}

void KindraMaster::subscribeToReader() {
    // onConnected_ doubles as the "already subscribed" mark; subscribing again would make one
    // connection run the callbacks twice.
    if (onConnected_) return;  // once per process
    // The handlers are kept in the master's own fields, so a strong capture would make the master
    // hold itself.
    std::weak_ptr<KindraMaster> weak = weak_from_this();
    onConnected_ = TVXCardReaderController::connectedHandler([weak](const std::shared_ptr<trovix::TrovixCardReader>&) {
        if (auto self = weak.lock()) {
            self->postFlow("Card Reader Connected");
            self->doCardProcessing();
        }
    });
    onError_ = TVXCardReaderController::errorHandler([weak](const TVXCardReaderController::Error&) {
        if (auto self = weak.lock()) self->postFlow("Card Reader Error");
    });
    onDisconnected_ = TVXCardReaderController::disconnectedHandler([weak] {
        if (auto self = weak.lock()) self->postFlow("Card Reader Disconnected");
    });
    onConnectionFailed_ = TVXCardReaderController::errorHandler([weak](const TVXCardReaderController::Error&) {
        if (auto self = weak.lock()) self->postFlow("Card Reader Failed");
    });
    auto controller = TVXCardReaderController::sharedController();
    controller->subscribeOnCardReaderConnected(onConnected_);
    controller->subscribeOnCardReaderError(onError_);
    controller->subscribeOnCardReaderDisConnected(onDisconnected_);
    controller->subscribeOnCardReaderConnectionFailed(onConnectionFailed_);
}

void KindraMaster::resetForTesting() {
    cardWaitTimer_.cancel();
    cardWaitTimer_ = {};
    if (apiTransaction_) {
        // The transaction's delegate is this master, which in turn holds the transaction; clearing
        // the link before the pointer is dropped breaks that cycle.
        apiTransaction_->setDelegate(nullptr);
        apiTransaction_->setTransactionWorkflow(nullptr);
    }
    apiTransaction_.reset();
    delegate_.reset();
    gatewayDict_ = {};
    terminalInit_.reset();
    // The endpoint is reached through the terminal, so it has to be emptied before bridgeTerminal_
    // is let go.
    if (bridgeTerminal_)
        if (auto endpoint = std::dynamic_pointer_cast<KindraEndpoint>(bridgeTerminal_->endpoint()))
            endpoint->resetForTesting();
    bridgeTerminal_.reset();
    trovixSDK_ = std::make_shared<trovix::Trovix>();
    onConnected_.reset();
    onError_.reset();
    onDisconnected_.reset();
    onConnectionFailed_.reset();
    cardWaitLimit_ = kDefaultCardWaitLimit;
    sharedURL.reset();
}

// A finished transaction stays in apiTransaction_ until the next read replaces it, so its presence
// alone does not mean that a read is open.
bool KindraMaster::isReading() const { return apiTransaction_ && apiTransaction_->isReadOpen(); }

void KindraMaster::doCardProcessing() {
    // The connected callback comes here directly, without the check in doReadCard; a reader that
    // reconnects during a read must not replace the open transaction.
    if (isReading()) {
        platform::logDebug("KindraMaster: a card read is open; no second read started");
        return;
    }
    postFlow("Start card reader");
    if (apiTransaction_) {
        // The older run keeps what it still needs (its reader listeners keep
        // its workflow); the transaction no longer holds the workflow, so the
        // two cannot outlive the run together.
        apiTransaction_->setTransactionWorkflow(nullptr);
    }
    auto transaction = std::make_shared<KindraEMVTransaction>(trovix::TVXTransactionType::SALE);
    apiTransaction_ = transaction;
    if (const auto& reader = transaction->cardReader())
        reader->setSelectedCardInterface(trovix::TVXCardReaderInterface::Swipe);
    transaction->setDelegate(shared_from_this());
    transaction->setTotalAmount(amountOf(gatewayDict_, "total"));
    transaction->setCurrency(std::string("USD"));
    transaction->setTax(amountOf(gatewayDict_, "tax"));
    transaction->setTip(amountOf(gatewayDict_, "tip"));
    // Both callbacks are empty because the outcome arrives through didCompleteCardProcess and
    // didReceiveReaderIssue, on the delegate set above.
    transaction->execute([](trovix::TVXTransactionStatus, std::shared_ptr<trovix::TVXMeaningfulError>) {},
                         [](std::shared_ptr<trovix::TVXMeaningfulMessage>) {});
    // The read may already have ended inside execute, and then there is nothing to time.
    if (!transaction->isReadOpen()) return;
    // A reader that never ends the read: the master ends it.
    cardWaitTimer_.cancel();
    std::weak_ptr<KindraMaster> weak = weak_from_this();
    std::weak_ptr<KindraEMVTransaction> read = transaction;
    // The limit is taken when the read starts, so setCardWaitLimit during an open read counts only
    // from the next one.
    cardWaitTimer_ = platform::Scheduler::current()->mainQueue().postAfter(cardWaitLimit_, [weak, read] {
        auto self = weak.lock();
        auto t = read.lock();
        // A read that ends by itself does not cancel its timer, so the callback acts only if its
        // own transaction is still the current one and still open. With the default 65 seconds, a
        // card swiped after 10 leaves a timer that fires 55 seconds later and does nothing, unless
        // a new read has cancelled it by then.
        if (!self || !t || t != self->apiTransaction_ || !t->isReadOpen()) return;
        platform::logWarning("KindraMaster: the card read reached its card-wait limit");
        self->endReadWithIssue("Device Timeout", transactionTimeout);
    });
}

void KindraMaster::cancelCardRead() {
    if (!isReading()) {
        platform::logDebug("KindraMaster: cancel with no card read open; nothing to cancel");
        return;
    }
    endReadWithIssue("Card read cancelled", transactionCancelled);
}

// Callers check that a read is open first, since apiTransaction_ is used here without a null
// check.
void KindraMaster::endReadWithIssue(const std::string& message, CardStatus status) {
    // A local copy, because the delegate may start a new read from inside reportIssue, which
    // replaces apiTransaction_ while this method still needs the old transaction.
    auto transaction = apiTransaction_;
    transaction->abandonRead();
    // Has to come before reportIssue: a read that the delegate starts from there sets its own
    // timer, and cancelling afterwards would stop that one.
    cardWaitTimer_.cancel();
    reportIssue(message, status);
    // The reader stops where it can; the workflow's own ending is dropped.
    if (auto workflow = transaction->transactionWorkflow()) workflow->cancelTransaction();
}

// ---------------------------------------------------------------- reports

void KindraMaster::didCompleteCardProcess(const platform::Dictionary& swipeDict, CardStatus,
                                          const platform::Dictionary& cardInfo) {
    const std::string status = swipeDict.textOr("status");
    // "Failed" and "FAILED" match too; a status with another text goes on as a successful read.
    if (lowerCased(status) == "failed") {
        postFlow("Transaction Failed");
        if (delegate_) delegate_->didReceiveCardIssue("Transaction Failed", transactionFailed);
        return;
    }
    platform::Dictionary payment;
    // Only entries that the swipe carries are copied, so a missing one is left out of "payment"
    // instead of being set empty.
    for (const char* key : {"ksn", "track"})
        if (const platform::Value* v = swipeDict.get(key)) payment.set(key, *v);
    payment.set("encrypted", "dukpt");
    // Stored in the master's own record, so gatewayDict() shows the payment too until the next
    // doReadCard replaces it.
    gatewayDict_.set("payment", std::move(payment));
    postFlow("Transaction Successful");
    if (delegate_) delegate_->didCompleteCardRead(gatewayDict_, swipeCompleted, cardInfo);
}

void KindraMaster::didReceiveReaderIssue(const platform::Dictionary& swipeDict, CardStatus cardStatus) {
    if (!delegate_) return;
    // The fallback text is used when the transaction's record has no readable "message".
    const std::string message = swipeDict.text("message").valueOr("Unknown Issue... Retry");
    delegate_->didReceiveCardIssue(message, cardStatus);
}

void KindraMaster::reportIssue(const std::string& message, CardStatus status) const {
    if (delegate_) delegate_->didReceiveCardIssue(message, status);
}

void KindraMaster::postFlow(const std::string& text) const {
    notificationCenter_->postNotificationName(TransactionFlowNotification, nullptr,
                                              platform::Dictionary{{kFlowKey, text}});
}

void KindraMaster::postStatus(CardStatus status) const {
    notificationCenter_->postNotificationName(TransactionStatusNotification, nullptr,
                                              platform::Dictionary{{kStatusKey, platform::Value(status.value)}});
}

}  // namespace kindra
