// KindraMaster: the host app's entry point to the reader bridge. The host
// gives it the amounts, a currency and the payment platform's base URL; on
// the first card read of the process it sets the SDK up once with the
// bridge's terminal and endpoint (identifier and key: the reader serial
// number the host saved under "cardReaderSerialNumber" in its standard user
// defaults), reads a swiped card through the connected reader and a
// KindraEMVTransaction, and hands the host the card record (GatewayDict:
// "total", "currency", "tax", "tip" as given, and after a successful read
// "payment" {"ksn", "track", "encrypted": "dukpt"}) with the card-holder
// record, or an issue text. Progress goes out on "TransactionFlowNotification"
// ({"Flow": text}) and "TransactionStatusNotification" ({"Status": number}).
//
// IMPORTANT for host apps: the bridge's endpoint approves every transaction
// submitted to it, without any gateway. A process that reads cards through
// the bridge must not run SDK sales: they would all come back approved. A
// read handed to the delegate is not approved either (status 2,
// `swipeCompleted`); only the platform client's submission approves it
// (its status 3). The other way round, when the SDK already holds another
// terminal (the product class keeps the first one it is given), the bridge
// neither authenticates that terminal nor reads, and reports
// ("Card reader terminal is not the bridge terminal", 4): a read would
// otherwise reach a real gateway.
//
// Beyond the plain flow:
// - no serial number saved at the first read: ("Card reader serial number is
//   not saved", 4) to the delegate, no read; the next read tries the set-up
//   again;
// - after the first read with no reader connected, every reader connection
//   in the process starts a read with the current record;
// - one read at a time: a read ends once, with the card record or one
//   ending issue (a reader error, 5 "Card reader not connected" when the
//   reader goes, 6 "Card read cancelled" on `cancelCardRead`, 1 "Device
//   Timeout" at the card-wait limit); a `doReadCard` while a read is open is
//   refused with ("A card read is already in progress", 4) and changes
//   nothing, so one swipe gives one card record;
// - the card-wait limit (`cardWaitLimit`, the reader's own card time-out
//   plus 5 s unless set) ends a read the reader never ends; the reader is
//   told to cancel where it can.
// Track data, key serial numbers and card-holder names never reach a log
// line; the terminal key (the serial number) is never logged or sent.
//
// One master per process (`sharedInstance`), never destroyed. It holds the
// delegate and the current transaction strongly, and the transaction holds
// it. Main thread only: the host's calls, the reader controller's callbacks
// and the transaction's reports all come there; notifications are posted
// synchronously. No lock.
#pragma once

#include "Kindra/CardStatus.h"
#include "Platform/Dispatch/TaskHandle.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class NotificationCenter;
}  // namespace platform

namespace trovix {
class Trovix;
}  // namespace trovix

namespace kindra {

class KindraEMVTransaction;
class KindraMasterDelegate;
class KindraTerminal;

class KindraMaster : public std::enable_shared_from_this<KindraMaster> {
public:
    static std::shared_ptr<KindraMaster> sharedInstance();
    virtual ~KindraMaster();
    KindraMaster(const KindraMaster&) = delete;
    KindraMaster& operator=(const KindraMaster&) = delete;

    const std::shared_ptr<KindraMasterDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<KindraMasterDelegate> delegate) { delegate_ = std::move(delegate); }

    // doReadCard(withTotalAmt:withTax:withTip:withCurrency:withURL:): starts a
    // card read; outcomes come through the delegate and the notifications.
    void doReadCard(double total, double tax, double tip, const std::string& currency, const std::string& url);
    // Ends the open read as ("Card read cancelled", 6) at once and tells the
    // reader to cancel where it can; with no read open, a debug line.
    void cancelCardRead();
    // The longest a read may wait for the reader to end it (a setting).
    static constexpr platform::Duration kDefaultCardWaitLimit = std::chrono::seconds(65);
    platform::Duration cardWaitLimit() const { return cardWaitLimit_; }
    void setCardWaitLimit(platform::Duration limit) { cardWaitLimit_ = limit; }
    // A read is under way (started and not yet ended).
    bool isReading() const;

    // ---- Steps (public for the transaction and the bridge's tests)
    // The one-time set-up: installs and authenticates the bridge's terminal.
    // False (and the set-up left to the next read) without a saved serial.
    bool initTerminal();
    // Authenticates the product's terminal; with no reader connected yet it
    // subscribes to the reader controller's four callbacks.
    void authenticateCardReader();
    // Creates and runs a new transaction for the current record.
    void doCardProcessing();
    // The transaction's finished read (the status is not read).
    virtual void didCompleteCardProcess(const platform::Dictionary& swipeDict, CardStatus cardStatus,
                                        const platform::Dictionary& cardInfo);
    // The transaction's reader issue.
    virtual void didReceiveReaderIssue(const platform::Dictionary& swipeDict, CardStatus cardStatus);

    // ---- Fields
    const platform::Dictionary& gatewayDict() const { return gatewayDict_; }
    const std::shared_ptr<KindraEMVTransaction>& apiTransaction() const { return apiTransaction_; }
    const std::optional<bool>& terminalInit() const { return terminalInit_; }
    const std::shared_ptr<trovix::Trovix>& trovixSDK() const { return trovixSDK_; }
    platform::NotificationCenter& notificationCenter() const { return *notificationCenter_; }
    // The terminal the set-up made (nullptr before it).
    const std::shared_ptr<KindraTerminal>& bridgeTerminal() const { return bridgeTerminal_; }
    // The product class holds the bridge's terminal.
    bool isBridgeTerminalCurrent() const;

    // For tests that run one after another in one process: the master as
    // made, with no delegate, record, transaction, terminal set-up or reader
    // subscriptions, the default card-wait limit and no timer; and no base
    // URL of a last read. The reader controller's lists are the
    // controller's to clear.
    void resetForTesting();

protected:
    KindraMaster();

private:
    void postFlow(const std::string& text) const;
    void postStatus(CardStatus status) const;
    // An issue that the master itself finds, told to the delegate.
    void reportIssue(const std::string& message, CardStatus status) const;
    void subscribeToReader();
    // Ends the open read from the master's side with an issue, and asks the
    // reader to stop.
    void endReadWithIssue(const std::string& message, CardStatus status);

    std::shared_ptr<KindraMasterDelegate> delegate_;
    platform::Dictionary gatewayDict_;
    std::shared_ptr<KindraEMVTransaction> apiTransaction_;
    std::optional<bool> terminalInit_;
    // A new product object and the default notification center (set in
    // the constructor).
    std::shared_ptr<trovix::Trovix> trovixSDK_;
    platform::NotificationCenter* notificationCenter_;
    std::shared_ptr<KindraTerminal> bridgeTerminal_;
    // The reader controller's callbacks, subscribed once.
    trovix::TVXCardReaderConnectedHandler onConnected_;
    trovix::TVXCardReaderErrorHandler onError_;
    trovix::TVXCardReaderDisconnectedHandler onDisconnected_;
    trovix::TVXCardReaderErrorHandler onConnectionFailed_;
    platform::Duration cardWaitLimit_ = kDefaultCardWaitLimit;
    platform::TaskHandle cardWaitTimer_;
};

}  // namespace kindra
