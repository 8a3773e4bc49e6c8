// Example host app: shows how a point-of-sale app drives the SDK, up to a
// whole chip sale through the gateway edition: a (simulated) card reader and
// a (loopback) gateway, both started in this process.
#include "BridgeMode.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/ConsoleLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Storage/AppDirectories.h"
#include "Simulators/SimulatedCertificateAuthority.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedEmvSale.h"
#include "Simulators/SimulatedGateway.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXFeeLineItem.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Manager/TVXLogFormatter.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Gandrel/TVXGandrelTerminal.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"
#include "Trovix/Trovix.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using trovix::TVXAmount;

namespace {

// Money arithmetic: amounts are decimal, rounded half-to-even to cents.
void amountsDemo() {
    auto price = TVXAmount::amountWithString("19.99");
    auto discount = TVXAmount::amountWithString("2.505");  // rounds to 2.50
    auto shipping = TVXAmount::amountWithDouble(4.015);    // rounds to 4.02
    std::cout << "price     " << price->stringValue() << "\n"
              << "discount  " << discount->stringValue() << "\n"
              << "shipping  " << shipping->stringValue() << "\n";
    auto total = TVXAmount::amountWithDecimal(price->decimalValue());
    total->subtract(discount).add(shipping);  // changes and returns the receiver
    std::cout << "total     " << total->stringValue() << "\n";
}

// A sale with line items: tax on the subtotal, a tip on subtotal + tax and a
// fixed fee, each computed by the transaction in exact decimal money.
void lineItemsDemo() {
    using trovix::TVXSurchargeCalculationMethod;
    trovix::TVXTransaction sale(trovix::TVXTransactionType::SALE);
    sale.setCurrency("USD");
    sale.setSubtotal(TVXAmount::amountWithString("10.00"));
    auto tax = std::make_shared<trovix::TVXTaxLineItem>("State tax", TVXAmount::amountWithString("8.25"),
                                                        TVXSurchargeCalculationMethod::PercentOfTotal);
    auto tip = std::make_shared<trovix::TVXTipLineItem>("Tip", TVXAmount::amountWithString("15"),
                                                        TVXSurchargeCalculationMethod::PercentOfTotal);
    auto fee = std::make_shared<trovix::TVXFeeLineItem>("Service fee", TVXAmount::amountWithString("0.30"),
                                                        TVXSurchargeCalculationMethod::Fixed);
    sale.addTaxItem(tax);
    sale.addTipItem(tip);
    sale.addFeeItem(fee);
    auto total = sale.calculateAmounts();
    std::cout << "line items of a sale\n"
              << "subtotal  " << sale.subtotal()->stringValue() << "\n"
              << "tax       " << tax->amount()->stringValue() << "  (8.25 % of the subtotal)\n"
              << "tip       " << tip->amount()->stringValue() << "  (15 % of subtotal + tax)\n"
              << "fee       " << fee->amount()->stringValue() << "  (fixed)\n"
              << "total     " << total->stringValue() << " " << sale.currency().value_or("") << "\n";
}

// The local store: the app gives the SDK its private data directory (the
// store file goes in its "Documents" folder) and the store password before
// any sale, since an answered sale stores itself. A real app keeps the
// password in its secure storage; here it comes from the environment.
void openStore() {
    const char* dataDirectory = std::getenv("TROVIX_EXAMPLE_DATA_DIR");
    const char* password = std::getenv("TROVIX_EXAMPLE_STORE_PASSWORD");
    platform::AppDirectories::setDataDirectory(dataDirectory ? dataDirectory : "TrovixExampleData");
    trovix::TVXUtilities::setStorePassword(std::string(password ? password : "example store password"));
    const auto stored = trovix::TVXDatabase::getAllTransactions();
    std::cout << "stored transactions from earlier runs: " << stored.size() << "\n";
}

// The terminal key the gateway issued. A real app keeps it in its secure
// storage; the example's loopback gateway is given the same one.
std::string terminalKey() {
    const char* key = std::getenv("TROVIX_EXAMPLE_TERMINAL_KEY");
    return key ? key : "example terminal key";
}

// The two peers of the demo, in this process: the loopback gateway (HTTPS on
// 127.0.0.1 with a certificate of a test CA made now, which the HTTP client
// is told to trust) and the simulated card reader behind the fake Bluetooth
// central, which plays one chip sale. A real app meets the real gateway (its
// URL is a setting) and real readers; the SDK calls are the same.
struct Peers {
    std::shared_ptr<simulators::SimulatedCertificateAuthority> authority;
    std::unique_ptr<simulators::SimulatedGateway> gateway;
    std::shared_ptr<platform::FakeBluetoothEnvironment> radio;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader;
};

Peers startPeers() {
    Peers peers;
    peers.authority = std::make_shared<simulators::SimulatedCertificateAuthority>("Example Host App Test CA");
    simulators::SimulatedGateway::Options options;
    options.authority = peers.authority;
    options.secret = terminalKey();
    peers.gateway = std::make_unique<simulators::SimulatedGateway>(options);
    peers.gateway->onRequest(
        "settings/get",
        simulators::SimulatedGateway::Reply::json(
            R"({"currencies":{"currency":["USD"]},"terminalTaxes":{"terminalTax":[{"name":"State tax","percentage":5.26,"uid":"T1"}]}})"));
    peers.gateway->onRequest("payment/sale", simulators::SimulatedGateway::Reply::sale("A", "GW-EXAMPLE-0001", "10.00"));
    platform::CurlHttpClient::Settings http;
    http.trustedCertificates = peers.authority->certificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(http));

    peers.radio = platform::FakeBluetoothEnvironment::install();
    peers.reader = simulators::SimulatedPayloadReader::make(peers.radio);
    peers.reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    simulators::SimulatedDeviceInformation::script(*peers.reader, simulators::SimulatedEmvSale::deviceInformation("ZRC20"));
    simulators::SimulatedEmvSale::script(*peers.reader);
    std::cout << "loopback gateway at " << peers.gateway->baseURL() << ", simulated reader advertising\n";
    return peers;
}

// Start-up: the gateway edition's terminal with the identifier, key and
// gateway URL the gateway issued, handed to the product class (the first
// initialisation decides the terminal for the whole process), and log lines
// in the SDK's format (here also on the console, errors only).
std::shared_ptr<trovix::TVXGandrelTerminal> startSdk(const std::string& gatewayURL) {
    trovix::RestConnector::install(std::make_shared<trovix::RestConnectorHttpsFull>());
    auto terminal = std::make_shared<trovix::TVXGandrelTerminal>(std::string("EXAMPLE-TERMINAL"), terminalKey(), gatewayURL);
    trovix::Trovix::initializeWithTerminal(terminal);
    auto console = std::make_shared<platform::ConsoleLogDestination>(platform::ConsoleLogDestination::Stream::StandardOutput);
    console->setLogFormatter(std::make_shared<trovix::TVXLogFormatter>());
    platform::Log::addDestination(console, platform::LogLevel::Error);
    platform::logError("Trovix SDK " + trovix::Trovix::currentVersion().value_or("?") + " started",
                       platform::LogSource::method("ExampleHostApp", "startSdk"));
    return terminal;
}

// Authentication: the gateway's settings for this terminal.
bool authenticate(platform::VirtualScheduler& scheduler, trovix::TVXGandrelTerminal& terminal) {
    std::optional<bool> answer;
    terminal.authenticate([&answer](bool ok, std::shared_ptr<trovix::TVXMeaningfulError>) { answer = ok; });
    scheduler.runFor(std::chrono::seconds(2));
    const bool ok = answer.value_or(false);
    std::cout << "terminal authenticated: " << (ok ? "yes" : "no");
    if (ok && terminal.settings()) std::cout << " (settings received)";
    std::cout << "\n";
    return ok;
}

// Connecting the card reader: the card-reader controller scans, connects the
// first reader it finds and reports the reader record through its handlers.
bool connectReader(platform::VirtualScheduler& scheduler) {
    auto readers = trovix::TVXCardReaderController::sharedController();
    auto connected = trovix::TVXCardReaderController::connectedHandler(
        [](const std::shared_ptr<trovix::TrovixCardReader>& r) {
            std::cout << "reader connected: " << r->name() << " (" << r->productID().value_or("?") << "), battery "
                      << r->batteryPercentage().value_or("?") << " %\n";
        });
    auto failed = trovix::TVXCardReaderController::errorHandler([](const trovix::TVXCardReaderController::Error& e) {
        std::cout << "reader connection failed: " << (e ? e->message().value_or("") : std::string("no reader found"))
                  << "\n";
    });
    readers->subscribeOnCardReaderConnected(connected);
    readers->subscribeOnCardReaderConnectionFailed(failed);
    readers->subscribeOnCardReaderError(failed);
    readers->connectBluetoothReader(nullptr);
    scheduler.runFor(std::chrono::seconds(5));
    readers->unsubscribeOnCardReaderConnected(connected);
    readers->unsubscribeOnCardReaderConnectionFailed(failed);
    readers->unsubscribeOnCardReaderError(failed);
    return readers->isReaderConnected();
}

// The tags of a TLV text, without their values (card data stay unprinted).
std::string tagsOf(const std::string& tlvHex) {
    std::string tags;
    for (const auto& [tag, value] : simulators::SimulatedPayloadCodec::parseTlv(platform::bytesFromHex(tlvHex)))
        tags += (tags.empty() ? "" : " ") + tag;
    return tags;
}

// The online result the reader got, as the reader recorded it.
std::optional<std::string> onlineResultAtReader(const simulators::SimulatedPayloadReader& reader) {
    for (const auto& r : reader.received())
        if (r.parsed && r.parsed->commandId == "8218") return platform::hexFromBytes(r.parsed->data);
    return std::nullopt;
}

// Follow-ups: tip, signature, receipt. After the approved sale, a tip of
// 2.00 and a receipt by e-mail, each printed with its result.
bool tipAndReceipt(platform::VirtualScheduler& scheduler, Peers& peers, trovix::TVXGandrelTransaction& sale) {
    peers.gateway->onRequest("payment/updateTransaction",
                             simulators::SimulatedGateway::Reply::json(R"({"code": "A", "description": "APPROVAL"})"));
    bool allTaken = true;
    auto wait = [&scheduler](const char* what, auto start) {
        std::optional<bool> result;
        start([&result, what](bool ok, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            result = ok;
            std::cout << what << ": " << (ok ? "taken" : "refused");
            if (error) std::cout << " (" << error->message().value_or("") << ")";
            std::cout << "\n";
        });
        for (int slice = 0; slice < 300 && !result; ++slice) scheduler.runFor(std::chrono::milliseconds(50));
        return result.value_or(false);
    };
    auto tip = std::make_shared<trovix::TVXTipLineItem>("Tip", TVXAmount::amountWithString("2.00"),
                                                        trovix::TVXSurchargeCalculationMethod::Fixed);
    allTaken &= wait("tip of 2.00", [&](trovix::TVXSuccessHandler done) { sale.updateWithTipAdjustment(tip, done); });
    std::cout << "total after the tip: " << sale.totalAmount()->stringValue() << ", approved amount "
              << (sale.approvedAmount() ? sale.approvedAmount()->stringValue() : std::string("-")) << "\n";
    allTaken &= wait("receipt to buyer@example.test", [&](trovix::TVXSuccessHandler done) {
        sale.sendReceiptToEmail(std::string("buyer@example.test"), std::nullopt, done);
    });
    return allTaken;
}

// After the sale: page 1 of the terminal's past transactions, then the sale
// voided with its reversal (a referenced refund of its gateway reference).
// Each result is printed as it comes.
bool historyAndVoid(platform::VirtualScheduler& scheduler, Peers& peers,
                    const std::shared_ptr<trovix::TVXGandrelTransaction>& sale) {
    using Reply = simulators::SimulatedGateway::Reply;
    auto terminal = std::dynamic_pointer_cast<trovix::TVXGandrelTerminal>(trovix::TrovixTerminal::currentInstance());
    if (!terminal) return false;
    peers.gateway->onRequest("reporting/list/EXAMPLE-TERMINAL",
                             Reply::listPage({sale->externalID().value_or("GW-EXAMPLE-0001")}, "USD"));
    peers.gateway->onRequest("payment/refund", Reply::refund("A", "GW-EXAMPLE-VOID-0001", "10.00"));

    std::optional<std::size_t> listed;
    terminal->fetchTransactions(platform::Value(std::int64_t{1}), std::nullopt, std::nullopt, std::nullopt,
                                [&listed](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError>) {
                                    const platform::Value* entries = list.get("transactionSummary");
                                    const platform::Array* array = entries ? entries->ifArray() : nullptr;
                                    listed = array ? array->size() : 0;
                                    std::cout << "page 1 of past transactions: " << *listed << " entries\n";
                                    if (!array) return;
                                    for (const auto& entry : *array)
                                        if (const auto* e = entry.ifDictionary())
                                            std::cout << "  " << e->textOr("uniqueRef") << " "
                                                      << e->textOr("transactionType") << " "
                                                      << e->textOr("transactionStatus") << " "
                                                      << e->textOr("currency") << "\n";
                                });
    for (int slice = 0; slice < 100 && !listed; ++slice) scheduler.runFor(std::chrono::milliseconds(100));

    auto reversal = sale->createReversal();
    std::cout << "voiding " << reversal->externalID().value_or("-") << " ("
              << (reversal->totalAmount() ? reversal->totalAmount()->stringValue() : std::string("-")) << ")\n";
    std::optional<trovix::TVXTransactionStatus> voided;
    reversal->execute([&voided](trovix::TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
        voided = status;
        std::cout << "void completed: " << trovix::TVXTransactionStatuses::valueOf(status).value_or("?");
        if (error) std::cout << " (" << error->message().value_or("") << ")";
        std::cout << "\n";
    });
    for (int slice = 0; slice < 100 && !voided; ++slice) scheduler.runFor(std::chrono::milliseconds(100));
    if (voided) std::cout << "void reference: " << reversal->externalID().value_or("-") << "\n";
    return listed && voided == trovix::TVXTransactionStatus::APPROVED;
}

// A sale whose answer comes too late: the gateway approves after the client
// gave up waiting. The app hears "Sale outcome unknown" (not a decline: do
// not sell again yet); the SDK looks the sale up by its order reference,
// finds it approved and reverses it, so the customer is not charged. What the
// app was told, what the gateway received and what the store holds are
// printed.
bool lateGatewayAnswer(platform::VirtualScheduler& scheduler, Peers& peers) {
    using Reply = simulators::SimulatedGateway::Reply;
    const std::string order = "EXAMPLE-ORDER-0002";
    const auto before = peers.gateway->requests().size();
    simulators::SimulatedEmvSale::script(*peers.reader);
    peers.gateway->onRequest("payment/sale", Reply::sale("A", "GW-EXAMPLE-0002", "10.00").after(std::chrono::milliseconds(1500)));
    peers.gateway->onRequest("reporting/list/EXAMPLE-TERMINAL", Reply::listOf({{"GW-EXAMPLE-0002", order, 10.0}}));
    peers.gateway->onRequest("payment/reversal", Reply::reversal("A", "GW-EXAMPLE-REV-0002"));
    trovix::RestConnector::setRequestTimeout(std::chrono::seconds(1));

    auto sale = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    sale->setCurrency("USD");
    sale->setTotalAmount(TVXAmount::amountWithString("10.00"));
    sale->setOrderId(order);  // the app's own reference; the SDK makes one when none is given
    std::cout << "chip sale of 10.00 USD, order " << order << ", the gateway answering after the time-out\n";
    std::optional<trovix::TVXTransactionStatus> outcome;
    std::int64_t code = 0;
    sale->execute(
        [&](trovix::TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            outcome = status;
            code = error ? error->code() : 0;
            std::cout << "sale completed: " << trovix::TVXTransactionStatuses::valueOf(status).value_or("?");
            if (error) std::cout << " (" << code << " " << error->message().value_or("") << ")";
            std::cout << "\n";
        },
        [](std::shared_ptr<trovix::TVXMeaningfulMessage>) {});
    auto row = [&] { return trovix::TVXDatabase::getTransactionWithId(sale->internalID().value_or("")); };
    for (int slice = 0; slice < 600; ++slice) {
        scheduler.runFor(std::chrono::milliseconds(50));
        auto stored = outcome ? row() : nullptr;
        if (stored && stored->currentStatus() == trovix::TVXTransactionStatus::REVERSED) break;
    }
    trovix::RestConnector::setRequestTimeout(std::chrono::seconds(30));
    std::cout << "gateway received:";
    const auto requests = peers.gateway->requests();
    for (std::size_t i = before; i < requests.size(); ++i) std::cout << " " << requests[i].path;
    std::cout << "\n";
    auto stored = row();
    std::cout << "stored sale: "
              << (stored ? trovix::TVXTransactionStatuses::valueOf(stored->currentStatus()).value_or("?") : "none")
              << (stored && stored->reversalID() ? ", reversal " + *stored->reversalID() : std::string()) << "\n";
    return outcome == trovix::TVXTransactionStatus::FAILED && code == 11027 && stored &&
           stored->currentStatus() == trovix::TVXTransactionStatus::REVERSED;
}

// One chip sale through the gateway edition: the transaction runs the reader
// workflow, which sends the card's online request to the gateway and the
// gateway's answer back to the reader. Each step is printed as it happens.
int chipSale(platform::VirtualScheduler& scheduler, Peers& peers) {
    using trovix::TVXSurchargeCalculationMethod;
    auto sale = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    sale->setCurrency("USD");
    sale->setSubtotal(TVXAmount::amountWithString("9.50"));
    auto tax = std::make_shared<trovix::TVXTaxLineItem>("State tax", TVXAmount::amountWithString("0.50"),
                                                        TVXSurchargeCalculationMethod::Fixed);
    sale->addTaxItem(tax);
    sale->calculateAmounts();
    std::cout << "chip sale of " << sale->totalAmount()->stringValue() << " USD (subtotal "
              << sale->subtotal()->stringValue() << ", " << tax->name().value_or("tax") << " "
              << tax->amount()->stringValue() << ")\n";

    // The app's own choice of application: the card's brand, else the first.
    std::weak_ptr<trovix::TVXGandrelTransaction> weak = sale;
    sale->setOnAccountSelectionRequired([weak](std::vector<std::string> names) {
        auto self = weak.lock();
        if (!self || names.empty()) return;
        std::string chosen = names.front();
        for (const auto& name : names)
            if (name.find("VISA") != std::string::npos) chosen = name;
        std::cout << "applications offered:";
        for (const auto& name : names) std::cout << " [" << name << "]";
        std::cout << ", chosen: " << chosen << "\n";
        self->setSelectedApplication(chosen);
        self->proceed();
    });

    std::optional<trovix::TVXTransactionStatus> outcome;
    sale->execute(
        [&outcome](trovix::TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            outcome = status;
            std::cout << "sale completed: " << trovix::TVXTransactionStatuses::valueOf(status).value_or("?");
            if (error) std::cout << " (" << error->message().value_or("") << ")";
            std::cout << "\n";
        },
        [](std::shared_ptr<trovix::TVXMeaningfulMessage> prompt) {
            if (prompt && prompt->message()) std::cout << "reader: " << *prompt->message() << "\n";
        });

    // One run per reader: a second sale while this one runs is refused at
    // once (FAILED, "Card reader busy"), and this one goes on to its one ending.
    auto second = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    second->setCurrency("USD");
    second->setTotalAmount(TVXAmount::amountWithString("1.00"));
    std::optional<trovix::TVXTransactionStatus> secondOutcome;
    second->execute(
        [&secondOutcome](trovix::TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            secondOutcome = status;
            std::cout << "second sale while the reader is busy: "
                      << trovix::TVXTransactionStatuses::valueOf(status).value_or("?");
            if (error) std::cout << " (" << error->message().value_or("") << ")";
            std::cout << "\n";
        },
        [](std::shared_ptr<trovix::TVXMeaningfulMessage>) {});

    // Simulated time runs in short slices so that each step shows when it happens.
    bool onlineShown = false, gatewayShown = false, referenceShown = false, resultShown = false;
    for (int slice = 0; slice < 300 && !outcome; ++slice) {
        scheduler.runFor(std::chrono::milliseconds(50));
        if (!onlineShown && sale->onlineTransactionEmvPayload()) {
            onlineShown = true;
            std::cout << "online request from the card: tags " << tagsOf(*sale->onlineTransactionEmvPayload()) << "\n";
        }
        if (!gatewayShown) {
            for (const auto& request : peers.gateway->requests()) {
                if (request.path != "payment/sale") continue;
                gatewayShown = true;
                std::cout << "gateway took payment/sale, signature "
                          << (request.digestMatched.value_or(false) ? "valid" : "invalid") << ", pinpad-model "
                          << request.header("pinpad-model").value_or("-") << "\n";
            }
        }
        if (!referenceShown && sale->externalID()) {
            referenceShown = true;
            std::cout << "gateway reference: " << *sale->externalID() << ", approved amount "
                      << (sale->approvedAmount() ? sale->approvedAmount()->stringValue() : std::string("-")) << "\n";
        }
        if (auto result = onlineResultAtReader(*peers.reader); result && !resultShown) {
            resultShown = true;
            // The gateway's items travel inside DF3B.
            const auto items = simulators::SimulatedPayloadCodec::parseTlv(platform::bytesFromHex(*result));
            const auto inner = items.find("DF3B");
            const std::string tags = inner == items.end() ? "" : tagsOf(platform::hexFromBytes(inner->second));
            std::cout << "online result sent to the reader: " << (tags.empty() ? "empty" : "tags " + tags) << "\n";
        }
    }
    std::cout << "transaction status: "
              << trovix::TVXTransactionStatuses::valueOf(sale->currentStatus()).value_or("?") << "\n";

    // The answered sale stored itself; read it back.
    auto stored = trovix::TVXDatabase::getTransactionWithId(sale->internalID().value_or(""));
    std::cout << (stored ? "stored sale " + sale->internalID().value_or("") + " in " +
                               platform::AppDirectories::documentsDirectory().value_or("")
                         : std::string("the sale was not stored"))
              << "\n";
    if (outcome != trovix::TVXTransactionStatus::APPROVED || !stored) return 1;
    if (secondOutcome != trovix::TVXTransactionStatus::FAILED) return 1;
    if (!tipAndReceipt(scheduler, peers, *sale)) return 1;
    if (!historyAndVoid(scheduler, peers, sale)) return 1;
    return lateGatewayAnswer(scheduler, peers) ? 0 : 1;
}

// The gateway edition's run: peers, SDK, authentication, reader, one sale.
int gatewayEdition() {
    auto scheduler = platform::VirtualScheduler::install();
    Peers peers = startPeers();
    auto terminal = startSdk(peers.gateway->baseURL());
    amountsDemo();
    lineItemsDemo();
    openStore();
    int status = 1;
    if (authenticate(*scheduler, *terminal) && connectReader(*scheduler)) status = chipSale(*scheduler, peers);
    scheduler->runFor(std::chrono::seconds(5));  // the SDK's own clean-up turns
    peers.gateway->stop();
    return status;
}

}  // namespace

// The example's modes, by its first argument: none (or "gateway") runs the
// gateway edition's sale; "bridge" reads a card through the reader bridge and
// submits it to the payment platform. The bridge takes the SDK's one
// terminal, so each mode runs in a process of its own.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "gateway";
    if (mode == "gateway") return gatewayEdition();
    if (mode == "bridge") return runBridgeMode();
    std::cerr << "usage: " << argv[0] << " [gateway|bridge]\n";
    return 2;
}
