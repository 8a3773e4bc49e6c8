// The gateway edition's sale, from the SDK's start to the sale's outcome.
#include "GatewayApp.h"

#include "AppSettings.h"
#include "ExitCodes.h"
#include "Money.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Storage/AppDirectories.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXTransactionTypes.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Gandrel/TVXGandrelTerminal.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"
#include "Trovix/Trovix.h"

#include <chrono>
#include <iostream>

namespace hostapp {

using trovix::TVXAmount;
using trovix::TVXTransactionStatus;

namespace {

std::string statusName(TVXTransactionStatus status) {
    return trovix::TVXTransactionStatuses::valueOf(status).value_or("?");
}

// "11027 Sale outcome unknown (detail)", for the till's screen.
std::string describe(const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    if (!error) return "no error";
    std::string text = std::to_string(error->code()) + " " + error->message().value_or("");
    if (error->detail() && !error->detail()->empty()) text += " (" + *error->detail() + ")";
    return text;
}

}  // namespace

GatewayApp::GatewayApp(Settings settings) : settings_(std::move(settings)) {}

void GatewayApp::start(std::function<void(int)> finished) {
    finished_ = std::move(finished);
    startSdk();
}

void GatewayApp::giveUp() {
    std::cout << "the run took too long\n";
    quit(kNotRun);
}

// 1. Start the SDK: the terminal the gateway issued (identifier, key,
// gateway URL) decides the SDK for the whole process, so it comes first.
// The SDK logs errors to the system log; the app also shows warnings and
// errors on its console.
void GatewayApp::startSdk() {
    showSdkWarningsOnConsole();
    terminal_ = std::make_shared<trovix::TVXGandrelTerminal>(terminalID(), terminalKey(), settings_.gatewayURL);
    trovix::Trovix::initializeWithTerminal(terminal_);
    std::cout << "1. start the SDK: Trovix SDK " << trovix::Trovix::currentVersion().value_or("?") << ", terminal "
              << terminalID() << "\n";
    openStore();
}

// 2. Open the store: the app's private data directory (the store goes in
// its "Documents" folder) and the store password, before any sale, since
// every sale stores itself before it is sent.
void GatewayApp::openStore() {
    platform::AppDirectories::setDataDirectory(dataDirectory());
    trovix::TVXUtilities::setStorePassword(storePassword());
    int sales = 0, voids = 0, refunds = 0, pending = 0;
    for (const auto& stored : trovix::TVXDatabase::getAllTransactions()) {
        switch (stored->transactionType()) {
        case trovix::TVXTransactionType::SALE: ++sales; break;
        case trovix::TVXTransactionType::VOID: ++voids; break;
        case trovix::TVXTransactionType::REFUND: ++refunds; break;
        default: break;
        }
        if (stored->currentStatus() == TVXTransactionStatus::PENDING) ++pending;
    }
    std::cout << "2. open the store in " << platform::AppDirectories::documentsDirectory().value_or("?")
              << ": from earlier runs " << sales << (sales == 1 ? " sale, " : " sales, ") << voids
              << (voids == 1 ? " void" : " voids");
    if (refunds) std::cout << ", " << refunds << (refunds == 1 ? " refund" : " refunds");
    // A pending sale's outcome is unknown; the SDK settles it at the next
    // authentication.
    if (pending) std::cout << ", " << pending << " pending";
    std::cout << "\n";
    setUpTerminal();
}

// 3. Set up the terminal: authentication fetches the gateway's settings for it.
void GatewayApp::setUpTerminal() {
    terminal_->authenticate([this](bool ok, std::shared_ptr<trovix::TVXMeaningfulError> error) {
        if (!ok) {
            std::cout << "3. set up the terminal: failed, " << describe(error) << "\n";
            return quit(kNotRun);
        }
        std::cout << "3. set up the terminal: authenticated" << (terminal_->settings() ? ", settings received" : "")
                  << "\n";
        connectReader();
    });
}

// 4. Connect the reader: the controller scans Bluetooth, connects the first
// reader it finds and answers through its handler lists. The app keeps its
// handlers subscribed while it runs, so that it hears of a reader that goes
// or reports an error between sales too.
void GatewayApp::connectReader() {
    using Controller = trovix::TVXCardReaderController;
    auto readers = Controller::sharedController();
    onConnected_ = Controller::connectedHandler([this](const std::shared_ptr<trovix::TrovixCardReader>& reader) {
        std::cout << "4. connect the reader: " << reader->name() << " (" << reader->productID().value_or("?")
                  << "), battery " << reader->batteryPercentage().value_or("?") << " %\n";
        sell();
    });
    onConnectionFailed_ = Controller::errorHandler([this](const Controller::Error& error) {
        std::cout << "4. connect the reader: failed, " << (error ? describe(error) : std::string("no reader found"))
                  << "\n";
        quit(kNotRun);
    });
    onReaderError_ = Controller::errorHandler(
        [](const Controller::Error& error) { std::cout << "reader error: " << describe(error) << "\n"; });
    onDisconnected_ = Controller::disconnectedHandler([] { std::cout << "reader disconnected\n"; });
    readers->subscribeOnCardReaderConnected(onConnected_);
    readers->subscribeOnCardReaderConnectionFailed(onConnectionFailed_);
    readers->subscribeOnCardReaderError(onReaderError_);
    readers->subscribeOnCardReaderDisConnected(onDisconnected_);
    readers->connectBluetoothReader(nullptr);
}

// 5. Sell: the order's amounts (a subtotal and its tax), the app's order
// reference (by which the SDK can look the sale up when no answer comes),
// and the run through the reader: the reader-event handler shows the
// reader's prompts and errors, the completion comes once.
void GatewayApp::sell() {
    sale_ = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    sale_->setCurrency("USD");
    sale_->setSubtotal(TVXAmount::amountWithString("9.50"));
    auto tax = std::make_shared<trovix::TVXTaxLineItem>("State tax", TVXAmount::amountWithString("0.50"),
                                                        trovix::TVXSurchargeCalculationMethod::Fixed);
    sale_->addTaxItem(tax);
    sale_->calculateAmounts();
    sale_->setOrderId(settings_.orderReference);
    const auto& currency = sale_->currency();
    std::cout << "5. sell " << money(sale_->totalAmount(), currency) << " (subtotal "
              << money(sale_->subtotal(), currency) << ", " << tax->name().value_or("tax") << " "
              << money(tax->amount(), currency) << "), order " << settings_.orderReference << "\n";

    // The app's own choice of application when the card offers several: the
    // card's brand, else the first. (Without a chooser the SDK picks one.)
    std::weak_ptr<trovix::TVXGandrelTransaction> weakSale = sale_;
    sale_->setOnAccountSelectionRequired([weakSale](std::vector<std::string> names) {
        auto sale = weakSale.lock();
        if (!sale || names.empty()) return;
        std::string chosen = names.front();
        for (const auto& name : names)
            if (name.find("VISA") != std::string::npos) chosen = name;
        std::cout << "   applications offered:";
        for (const auto& name : names) std::cout << " [" << name << "]";
        std::cout << ", chosen: " << chosen << "\n";
        sale->setSelectedApplication(chosen);
        sale->proceed();
    });

    sale_->execute(
        [this](TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            readOutcome(status, error);
        },
        [this](std::shared_ptr<trovix::TVXMeaningfulMessage> event) { showReaderEvent(event); });
}

// Prompts ("insert, swipe or tap") and the reader's errors, as they come. A
// reader error also ends the sale: the completion gets it too.
void GatewayApp::showReaderEvent(const std::shared_ptr<trovix::TVXMeaningfulMessage>& event) {
    if (!event) return;
    if (auto error = std::dynamic_pointer_cast<trovix::TVXMeaningfulError>(event)) {
        std::cout << "   reader error: " << describe(error) << "\n";
        return;
    }
    if (event->message()) std::cout << "   reader: " << *event->message() << "\n";
}

GatewayApp::Ending GatewayApp::endingOf(TVXTransactionStatus status,
                                        const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    if (status == TVXTransactionStatus::APPROVED && !error) return Ending::Approved;
    if (status == TVXTransactionStatus::DECLINED) return Ending::Declined;
    if (error && error->code() == 11027) return Ending::OutcomeUnknown;  // sale outcome unknown
    if (error && error->code() == 11029) return Ending::NotReversed;     // approval not reversed
    return Ending::Failed;  // 11028 (approval reversed) and every other failure: nothing charged
}

// 6. Read the outcome: four kinds of ending, each with what the till does.
void GatewayApp::readOutcome(TVXTransactionStatus status, const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    const Ending ending = endingOf(status, error);
    std::cout << "6. read the outcome: " << statusName(status);
    if (ending == Ending::Approved) {
        std::cout << ", gateway reference " << sale_->externalID().value_or("-") << ", approved "
                  << money(sale_->approvedAmount(), sale_->currency()) << ": hand over the goods\n";
        // The answered sale has stored itself; the till's list of sales reads it back.
        const auto id = sale_->internalID().value_or("");
        const bool stored = trovix::TVXDatabase::getTransactionWithId(id) != nullptr;
        std::cout << "   " << (stored ? "stored as " + id : std::string("not stored: check the store password"))
                  << "\n";
        followUpsTaken_ = stored;
        return followUps();
    }
    if (error) std::cout << ", " << error->code() << " " << error->message().value_or("");
    switch (ending) {
    case Ending::Approved: break;
    case Ending::Declined: std::cout << ": ask for another card\n"; break;
    case Ending::Failed: std::cout << ": nothing was charged, sell again\n"; break;
    case Ending::NotReversed: std::cout << ": void the sale (createReversal) before selling again\n"; break;
    case Ending::OutcomeUnknown: std::cout << ": do not sell again yet\n"; break;
    }
    if (error && error->detail() && !error->detail()->empty()) std::cout << "   " << *error->detail() << "\n";
    switch (ending) {
    case Ending::Approved: break;
    case Ending::Declined: return quit(kDeclined);
    case Ending::Failed: return quit(kFailed);
    case Ending::NotReversed: return quit(kNotReversed);
    case Ending::OutcomeUnknown: return awaitSettlement(40);
    }
}

// The stored sale stays PENDING until the SDK has settled it; the till shows
// it as pending and refreshes it (here every 250 ms, up to 10 s).
void GatewayApp::awaitSettlement(int checksLeft) {
    auto stored = trovix::TVXDatabase::getTransactionWithId(sale_->internalID().value_or(""));
    const bool settled = stored && stored->currentStatus() != TVXTransactionStatus::PENDING;
    if (!settled && checksLeft > 0) {
        platform::Scheduler::current()->mainQueue().postAfter(std::chrono::milliseconds(250),
                                                              [this, checksLeft] { awaitSettlement(checksLeft - 1); });
        return;
    }
    std::cout << "   stored sale: " << (stored ? statusName(stored->currentStatus()) : std::string("none"));
    if (stored && stored->reversalID()) std::cout << ", reversal " << *stored->reversalID();
    std::cout << "\n";
    quit(kOutcomeUnknown);
}

}  // namespace hostapp
