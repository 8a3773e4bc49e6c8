// The example's point-of-sale app on the gateway edition, in the order a
// till runs: start the SDK, open the store, set up the terminal, connect the
// reader, sell, read the outcome, follow-ups, quit. Each step starts the
// next from the SDK's handler, so the whole run is driven by the main queue
// that `main` runs; the app never waits.
//
// The steps live in GatewayApp.cpp (up to the outcome) and
// GatewayApp_FollowUps.cpp (tip, receipt, history, void, quit).
//
// Main thread. Owned by `main`, which keeps it until the main queue has
// stopped, so the handlers it gives the SDK may hold it by reference.
#pragma once

#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"

#include <functional>
#include <memory>
#include <string>

namespace trovix {
class TVXGandrelTerminal;
class TVXGandrelTransaction;
class TVXMeaningfulError;
class TVXMeaningfulMessage;
}  // namespace trovix

namespace hostapp {

class GatewayApp {
public:
    struct Settings {
        std::string gatewayURL;      // a setting of the app; here the loopback gateway's
        std::string orderReference;  // the till's number for the order it sells
    };
    explicit GatewayApp(Settings settings);

    // Runs the steps; `finished` is called once, with the exit code, when
    // the app quits.
    void start(std::function<void(int exitCode)> finished);
    // Ends the run now (the example's time limit), with kNotRun.
    void giveUp();

private:
    // How a sale ended, from its completion.
    enum class Ending { Approved, Declined, Failed, OutcomeUnknown, NotReversed };
    static Ending endingOf(trovix::TVXTransactionStatus status,
                           const std::shared_ptr<trovix::TVXMeaningfulError>& error);

    void startSdk();
    void openStore();
    void setUpTerminal();
    void connectReader();
    void sell();
    void showReaderEvent(const std::shared_ptr<trovix::TVXMeaningfulMessage>& event);
    void readOutcome(trovix::TVXTransactionStatus status, const std::shared_ptr<trovix::TVXMeaningfulError>& error);
    void awaitSettlement(int checksLeft);

    // GatewayApp_FollowUps.cpp
    void followUps();
    void addTip();
    void sendReceipt();
    void listHistory();
    void voidSale();
    void quit(int exitCode);

    Settings settings_;
    std::function<void(int)> finished_;
    std::shared_ptr<trovix::TVXGandrelTerminal> terminal_;
    std::shared_ptr<trovix::TVXGandrelTransaction> sale_;
    // The reader's handlers, subscribed while the app runs.
    trovix::TVXCardReaderConnectedHandler onConnected_;
    trovix::TVXCardReaderErrorHandler onConnectionFailed_;
    trovix::TVXCardReaderErrorHandler onReaderError_;
    trovix::TVXCardReaderDisconnectedHandler onDisconnected_;
    bool followUpsTaken_ = true;
};

}  // namespace hostapp
