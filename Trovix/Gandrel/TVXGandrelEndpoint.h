// The gateway edition's endpoint: the one link of the process to the gateway
// SDK. It sets up the gateway terminal (GDRLTerminal) with the terminal's
// credentials, authenticates the terminal (its settings become
// `terminalSettings`), and sends the SDK's transactions: sales as EMV, swipe
// or keyed sale requests, with the gateway's answer wrapped in a
// TVXGandrelGatewayResponse and applied to the transaction before the caller
// hears of it.
//
// Every gateway operation goes through a per-request listener: a fresh
// TVXGandrelCoreAPIListener with the operation's handlers, registered with
// the gateway terminal before the request is queued and removed on the main
// queue 5 ms (authentication), 1 s (sales) or 1 µs after its answer. The
// gateway terminal hands every result to every registered listener and a
// result carries no mark of its request, so the endpoint gives the gateway
// terminal one request at a time: a request made while another is
// unanswered waits, in order, and goes out once the earlier one has
// answered; each listener answers once. A new set-up (a second terminal)
// ends the in-flight and waiting requests, once each, with the catalogue's
// operationInterruptedError (11015), since the set-up drops their listeners.
//
// Transaction types it does not send (AUTHONLY, CAPTURE, ADMIN) are refused
// by `supportsTransactionType` and answered at once, once, with no response
// and transactionTypeNotSupportedError (11009). Refunds, voids and reversals
// go to `submitRefundTransaction`.
//
// One instance per process (`sharedInstance`), kept by the terminals made
// with it. Main thread: every operation is called there and every handler
// runs there. No log line carries the terminal key, card data or EMV data.
#pragma once

#include "Trovix/Core/Endpoint/TrovixEndpoint.h"
#include "Trovix/Gandrel/TVXEmvPayload.h"
#include "Trovix/Gandrel/TVXGandrelCoreAPIListener.h"
#include "Trovix/Gandrel/TVXGandrelTerminalSettings.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trovix {

class CoreSaleEmv;
class CoreSaleKeyed;
class CoreSaleTrack;
class GDRLTerminal;
class TVXCardTransaction;
class TVXEmvTransaction;
class TVXSwipeTransaction;
class TVXTransaction;

class TVXGandrelEndpoint : public TrovixEndpoint, public std::enable_shared_from_this<TVXGandrelEndpoint> {
public:
    using Text = std::optional<std::string>;
    using Callback = TVXGandrelCoreAPIListener::Callback;
    using Handler = TVXGandrelCoreAPIListener::Handler;

    // Removal delays of the per-request listeners.
    static constexpr std::chrono::nanoseconds kLoginRemovalDelay{5'000'000};
    static constexpr std::chrono::nanoseconds kSaleRemovalDelay{1'000'000'000};
    static constexpr std::chrono::nanoseconds kUpdateRemovalDelay{1'000};

    // The one endpoint, made on first call (thread-safe) and kept for the process.
    static std::shared_ptr<TVXGandrelEndpoint> sharedInstance();

    TVXGandrelEndpoint();
    ~TVXGandrelEndpoint() override;

    // For tests that run one after another in one process: no gateway
    // terminal, URL or settings, no request held or waiting (none is
    // answered), no sale remembered, no login, the login limit at its
    // default, as when the endpoint was first made.
    void resetForTesting();

    // ---- set-up and authentication
    // Sets `gatewayUrl`, takes the gateway terminal, gives it the three
    // values and sets it up with a new do-nothing listener; ends the
    // requests the set-up orphans (see the class comment).
    void initializeWithTerminalID(Text terminalID, Text terminalKey, Text gatewayURL);
    // Fetches the terminal's settings: (YES, none) with `terminalSettings`
    // replaced, or (NO, none) with the error logged and the settings kept.
    void authenticateTerminal(TVXSuccessHandler handler) override;

    // ---- submission
    // By type: SALE to the sale path, REVERSEAUTH, VOID and REFUND to the
    // refund path, others refused; a present response is applied to the
    // transaction before `handler` runs.
    void submitTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler) override;
    bool supportsTransactionType(TVXTransactionType type) const override;

    // ---- sales: (gateway response, none) or (none, error record), once
    // Swipe data: swipe sale; else a blank CVV2: EMV sale; else keyed sale.
    virtual void submitSaleTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler);
    void submitEmvSaleTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler);
    void submitKeyedSaleTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler);
    void submitSwipeSaleTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler);
    // Refunds, history and cancel
    // Refunds, voids and reversals: a TVXReferenceTransaction (or subclass)
    // goes as a referenced refund of its `externalID`, any other transaction
    // as an unreferenced refund with its card fields. Both file their
    // handlers under kActionUnreferencedRefund and answer once, (gateway
    // response, none) or (none, errorForCoreErrorType record); the listener
    // goes 1 s after the answer.
    virtual void submitRefundTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler);
    void submitReferencedRefundTransaction(std::shared_ptr<TVXTransaction> transaction,
                                           TVXGatewayResultHandler handler);
    void submitUnreferencedRefundTransaction(std::shared_ptr<TVXTransaction> transaction,
                                             TVXGatewayResultHandler handler);
    // One page of past transactions, 10 a page, open and closed batches; the
    // order identifier and dates go as given. `responseHandler` is called
    // once, on the main thread: with the list's dictionary
    // ({"transactionSummary": [...]}) and no error, or, for a failed list (a
    // gateway error, a reply that does not read, a lost link; logged at
    // error level with its number) or one the endpoint ends, with an empty
    // dictionary and the error record. Either way the listener goes 1 s
    // after the answer. The page is read as an integer (a number or a
    // numeric text; anything else is page 0).
    using TransactionListHandler =
        std::function<void(platform::Dictionary list, std::shared_ptr<TVXMeaningfulError> error)>;
    void fetchTransactions(const platform::Value& page, Text orderID, Text fromDate, Text toDate,
                           TransactionListHandler responseHandler);
    static constexpr std::chrono::nanoseconds kListRemovalDelay{1'000'000'000};
    // Cancels `transaction`'s requests (nil: every request): those the
    // endpoint holds, and the one in flight when it is the transaction's and
    // the gateway terminal had not taken it up, end once each: a request with
    // a message handler as for message 71, the others with no response and
    // userCancelledError (11012). A request already running answers as
    // usual; other transactions' requests keep their place and run.
    void cancelTransaction(const std::shared_ptr<TVXTransaction>& transaction);

    // The sale requests as they are queued. The EMV sale completes the
    // reader's EMV data for the gateway (and sets the transaction's
    // verification method from 9F34 and its terminal response's batch KSN).
    std::shared_ptr<CoreSaleEmv> emvSaleRequest(const std::shared_ptr<TVXTransaction>& transaction) const;
    static std::shared_ptr<CoreSaleKeyed> keyedSaleRequest(const std::shared_ptr<TVXTransaction>& transaction);
    static std::shared_ptr<CoreSaleTrack> swipeSaleRequest(const std::shared_ptr<TVXTransaction>& transaction);

    // ---- Follow-ups: tip, signature, receipt (TVXGandrelEndpoint_Updates.cpp)
    // Each sends one transaction update for the transaction's `externalID`
    // behind a listener filed under "TVXGandrelTerminalActionUpdateTerminal"
    // and answers `handler` once: YES on message 20, NO with the record of
    // gateway SDK error 0 on any other message (message 19, a settings
    // notice, answers no update); on the update response as below; NO with
    // the mapped record on an error, after its error line.
    static constexpr std::chrono::nanoseconds kReceiptRemovalDelay{1'000'000'000};
    // The receipt goes to the transaction's stored `customerEmail` and
    // `customerPhone` (the arguments are not read); any response succeeds.
    void sendReceiptForTransaction(std::shared_ptr<TVXTransaction> transaction, Text email, Text phone,
                                   TVXSuccessHandler handler);
    // A "FIXED_AMOUNT" tip of the item's amount (an empty tip record without
    // an item); and the signature, converted. Both succeed on code "A" only;
    // another code gives an "Update Transaction" record with the response's
    // description.
    void submitTipAdjustment(std::shared_ptr<class TVXLineItem> tip, std::shared_ptr<TVXTransaction> transaction,
                             TVXSuccessHandler handler);
    void submitSignature(std::shared_ptr<platform::Object> signature, std::shared_ptr<TVXTransaction> transaction,
                         TVXSuccessHandler handler);
    // Replays a TVXSignature's touch steps (else its path's points) into a
    // new gateway signature; anything else gives an empty one. Never null.
    static std::shared_ptr<class CoreSignature> createSignatureFromSignatureObject(
        const std::shared_ptr<platform::Object>& signature);

    // ---- the per-request listener
    struct Request {
        std::string actionKey;
        std::vector<std::pair<Callback, Handler>> handlers;
        std::chrono::nanoseconds removalDelay{0};
        // Queues the request on the gateway terminal.
        std::function<void(GDRLTerminal&)> send;
        // Answers the caller when the endpoint ends the request (with 11015).
        std::function<void(std::shared_ptr<TVXMeaningfulError>)> interrupt;
        // The transaction the request is for (a sale, refund or update), whose
        // cancel ends it; none for the others.
        std::weak_ptr<TVXTransaction> owner;
    };
    // Sends the request now, or after the requests before it have answered.
    void runRequest(Request request);
    // Requests made and not answered: the in-flight one and those waiting.
    std::size_t unansweredRequests() const { return (inFlight_ ? 1 : 0) + waiting_.size(); }

    // ---- sale outcomes (TVXGandrelEndpoint_Outcomes.cpp)
    // A sale goes with the host's order reference, or one chosen here (the
    // first 24 hex digits of a fresh UUID, upper case), and is stored
    // PENDING before it leaves. Its answer: a response is applied and stored;
    // an error other than an unknown outcome stores it FAILED with the
    // error's message; an unknown outcome (saleOutcomeUnknownError, 11027)
    // leaves it PENDING for settlement, which starts at once.
    static constexpr std::size_t kOrderIdLength = 24;
    static constexpr std::int64_t kOutcomeUnknownCode = 11027;
    static std::string newOrderId();
    // Reverses the gateway's transaction `uniqueRef` ("payment/reversal"):
    // (response, none) or (none, error record), once.
    void submitReversal(Text uniqueRef, Text reason, TVXGatewayResultHandler handler);
    // Settles the stored sales of unknown outcome: those this process saw
    // end so, and (at the first settlement) every PENDING sale in the store,
    // but never one on its way to the gateway. Each is looked up by its order
    // reference in the gateway's transaction list: one sale of its amount,
    // APPROVED, is reversed and the row stored REVERSED with the reversal's
    // reference; DECLINED is stored DECLINED. Any other answer (no sale,
    // several, another amount, another status) leaves the row PENDING with an
    // error line, not looked up again in this process. A failed look-up or
    // reversal ends the settlement; the next one asks again. Runs at
    // authentication, before each sale and after an unknown outcome; one at
    // a time: `done` runs once when the running one is over.
    void settlePendingSales(std::function<void()> done = {});
    bool isSettling() const { return settling_; }

    // ---- properties
    std::shared_ptr<GDRLTerminal> nebrikTerminal() const { return nebrikTerminal_; }
    const std::shared_ptr<TVXGandrelTerminalSettings>& terminalSettings() const { return terminalSettings_; }
    void setTerminalSettings(std::shared_ptr<TVXGandrelTerminalSettings> v) { terminalSettings_ = std::move(v); }

private:
    struct Pending {
        std::shared_ptr<TVXGandrelCoreAPIListener> listener;
        std::function<void(GDRLTerminal&)> send;
        std::function<void(std::shared_ptr<TVXMeaningfulError>)> interrupt;
        // Refunds, history and cancel: the gateway terminal's event of the
        // request once sent, by which a cancel's drop is recognised.
        std::weak_ptr<class GDRLEvent> posted;
        std::weak_ptr<TVXTransaction> owner;
        bool ownedBy(const std::shared_ptr<TVXTransaction>& transaction) const {
            auto held = owner.lock();
            return held && held == transaction;
        }
    };
    void start(Pending pending);
    // Ends a request a cancel dropped (see cancelTransaction).
    static constexpr int kCancelledMessage = 71;
    static void endCancelled(Pending pending, std::shared_ptr<GDRLTerminal> terminal);
    void droppedByCancel(const std::vector<std::shared_ptr<class GDRLEvent>>& dropped);
    void answered(const TVXGandrelCoreAPIListener& listener);
    void startNext();
    // Runs the sale request behind a listener filed under `actionKey`.
    // The sale goes with `owner`'s order reference and is its request.
    void queueSale(std::shared_ptr<class CoreSale> sale, const std::shared_ptr<TVXTransaction>& owner,
                   const char* actionKey, TVXGatewayResultHandler handler);
    // Answers `handler` on a later turn of the main queue.
    static void answerLater(TVXGatewayResultHandler handler, std::shared_ptr<TVXMeaningfulError> error);

    void storeBeforeSending(const std::shared_ptr<TVXTransaction>& sale);
    void storeAnswer(const std::shared_ptr<TVXTransaction>& sale, const std::shared_ptr<TVXGatewayResponse>& response,
                     const std::shared_ptr<TVXMeaningfulError>& error);
    void settleNext();
    void lookUp(std::shared_ptr<TVXTransaction> row);
    void lookedUp(std::shared_ptr<TVXTransaction> row, std::shared_ptr<class CoreTransactions> list);
    void settlementInterrupted();

    std::shared_ptr<GDRLTerminal> nebrikTerminal_;
    std::shared_ptr<TVXGandrelTerminalSettings> terminalSettings_;
    // Sale outcomes, by internal ID: on their way, of unknown outcome.
    std::set<std::string> inFlightSales_;
    std::set<std::string> unknownSales_;
    std::deque<std::string> settlementQueue_;
    std::vector<std::function<void()>> settlementWaiters_;
    bool settling_ = false;
    bool storeScanned_ = false;
    std::optional<Pending> inFlight_;
    std::deque<Pending> waiting_;

    // Hosted login (TVXGandrelEndpoint_Login.cpp): a merchant user logs in on
    // the gateway's hosted page. The page address comes from the gateway
    // terminal (a request behind the per-request listener filed under
    // kActionLogin, removed 5 ms after its answer); a new TVXWebView per login
    // drives the page and catches the redirect to the host app's URL scheme.
    // The token goes to the gateway terminal (`setToken`) and onto the
    // current user with its expiry; it is never logged. Every login ends with
    // exactly one call of its handler, on the main queue, and clears
    // `userLoginHandler`; the first route to answer wins; a new login ends a
    // running one first (NO, 1517).
public:
    // authenticateUser:password:completionHandler:
    void authenticateUser(Text username, Text password, TVXSuccessHandler completionHandler);
    // customApplication:openURL:options: — the host app hands every address
    // opened in its URL scheme here. It counts only while a login waits whose
    // form was submitted, in the current user's scheme exactly (letter case
    // included), with an "authenticationToken"; otherwise nothing changes.
    // Always YES.
    bool customApplication(const std::shared_ptr<platform::Object>& application, const std::string& url,
                           const platform::Dictionary& options);
    // Whether a login is waiting (its handler not yet called).
    bool userLoginHandler() const { return static_cast<bool>(userLoginHandler_); }
    // A login still waiting this long after it started ends (NO, 1517), its
    // page stopped; a later redirect changes nothing. A setting: 120 s
    // unless set; a new value counts for the logins started after it.
    static constexpr std::chrono::nanoseconds kDefaultLoginLimit{std::chrono::seconds(120)};
    void setLoginLimit(std::chrono::nanoseconds limit) { loginLimit_ = limit; }
    std::chrono::nanoseconds loginLimit() const { return loginLimit_; }
    // The page automation of the latest login; kept until the next one.
    const std::shared_ptr<class TVXWebView>& webView() const { return webView_; }

private:
    void loginAddressRetrieved(unsigned loginID, const Text& url, const Text& username, const Text& password);
    void loginFinished(unsigned loginID, const std::optional<platform::Dictionary>& result,
                       std::shared_ptr<TVXMeaningfulError> error);
    // Hands the token to the gateway terminal and the current user, with the
    // expiry read from `validUntil` (none when it does not read).
    void storeToken(const std::string& token, const Text& validUntil);
    // Clears the waiting login and calls its handler, once.
    void endLogin(bool success, std::shared_ptr<TVXMeaningfulError> error);

    TVXSuccessHandler userLoginHandler_;
    std::chrono::nanoseconds loginLimit_ = kDefaultLoginLimit;
    std::shared_ptr<class TVXWebView> webView_;
    unsigned loginID_ = 0;
    unsigned webViewLoginID_ = 0;
};

}  // namespace trovix
