// Example host app: shows how a point-of-sale app drives the SDK, up to a
// whole chip sale on a (simulated) card reader.
#include "BridgeMode.h"
#include "Platform/Storage/AppDirectories.h"
#include "Platform/Logging/ConsoleLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXFeeLineItem.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Manager/TVXLogFormatter.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXPersistenceService.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Core/Endpoint/TrovixEndpoint.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Trovix.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include <cstdlib>
#include <iostream>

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

// The local store: the app gives the SDK its private data directory (the
// store file goes in its "Documents" folder) and the store password, lists
// what earlier runs stored, then stores this run's sale. A real app keeps the
// password in its secure storage; here it comes from the environment.
void storeDemo(const trovix::TVXTransaction& sale) {
    const char* dataDirectory = std::getenv("TROVIX_EXAMPLE_DATA_DIR");
    const char* password = std::getenv("TROVIX_EXAMPLE_STORE_PASSWORD");
    platform::AppDirectories::setDataDirectory(dataDirectory ? dataDirectory : "TrovixExampleData");
    trovix::TVXUtilities::setStorePassword(std::string(password ? password : "example store password"));

    auto stored = trovix::TVXDatabase::getAllTransactions();
    std::cout << "stored transactions from earlier runs: " << stored.size() << "\n";
    for (const auto& t : stored) {
        std::cout << "  " << t->internalID().value_or("?") << "  " << t->instanceClassName() << "  total "
                  << (t->totalAmount() ? t->totalAmount()->stringValue() : "-") << " " << t->currency().value_or("")
                  << "\n";
    }
    std::shared_ptr<trovix::TVXMeaningfulError> error;
    trovix::TVXPersistenceService::sharedInstance()->persistTransaction(sale, &error);
    if (error) {
        std::cout << "could not store the sale: " << error->message().value_or("") << "\n";
    } else {
        std::cout << "stored sale " << sale.internalID().value_or("") << " in "
                  << platform::AppDirectories::documentsDirectory().value_or("") << "\n";
    }
}

// A sale with line items: tax on the subtotal, a tip on subtotal + tax and a
// fixed fee, each computed by the transaction in exact decimal money.
void saleDemo() {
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
    std::cout << "sale " << sale.internalID().value_or("") << "\n"
              << "subtotal  " << sale.subtotal()->stringValue() << "\n"
              << "tax       " << tax->amount()->stringValue() << "  (8.25 % of the subtotal)\n"
              << "tip       " << tip->amount()->stringValue() << "  (15 % of subtotal + tax)\n"
              << "fee       " << fee->amount()->stringValue() << "  (fixed)\n"
              << "total     " << total->stringValue() << " " << sale.currency().value_or("") << "\n";
    storeDemo(sale);
}

// Connecting a card reader: the simulated reader advertises behind the fake
// Bluetooth central, in simulated time; the card-reader controller scans,
// connects the first reader it finds and reports the reader record through
// its handler lists. A real app drives the main queue itself and meets real
// readers; the calls are the same.
// The gateway of the demo: approves every transaction, answering on the main
// queue as the gateway edition does. A real app uses its edition's endpoint.
class ApprovingResponse : public trovix::TVXGatewayResponse {
public:
    bool isApproved() const override { return true; }
    std::string getEmvPayload() const override { return "8A023030"; }
};
class LocalApprovingEndpoint : public trovix::TVXEndpoint {
public:
    explicit LocalApprovingEndpoint(platform::Scheduler& scheduler) : scheduler_(scheduler) {}
    void submitTransaction(std::shared_ptr<trovix::TVXTransaction>, trovix::TVXGatewayResultHandler handler) override {
        scheduler_.mainQueue().post([handler] { handler(std::make_shared<ApprovingResponse>(), nullptr); });
    }
    std::optional<std::string> gatewayUrl() const override { return std::nullopt; }
    void setGatewayUrl(std::optional<std::string>) override {}
    bool supportsTransactionType(trovix::TVXTransactionType) const override { return true; }

private:
    platform::Scheduler& scheduler_;
};

platform::Bytes tlv(const std::string& tag, const std::string& valueHex) {
    return simulators::SimulatedPayloadCodec::tlv(tag, platform::bytesFromHex(valueHex));
}

// The simulated reader's side of one chip sale: amount request, card request,
// online request after the final confirmation, then the approved result.
void scriptChipSale(simulators::SimulatedPayloadReader& reader) {
    reader.onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("0240", 0x00, {});
    reader.onPayload("8206").answer("0207", 0x00, tlv("DE", "00")).answer("023E", 0x00, tlv("DF0E", "07")).answer("0228", 0x00, {});
    reader.onPayload("822A")
        .answer("022B", 0x00, tlv("DE", "00"))
        .answer("0248", 0x00, tlv("DF3B", "9F02060000000012505F2A020978"));
    reader.onPayload("8218").answer("0219", 0x00, tlv("DE", "00")).answer("0226", 0x00, tlv("DF2A", "00"));
}

// One chip sale on the connected reader: the reader's workflow runs it,
// prompts go to the reader-event handler, the outcome to the result handler.
void chipSaleDemo(platform::VirtualScheduler& scheduler, simulators::SimulatedPayloadReader& simulated) {
    auto reader = trovix::TVXCardReaderController::sharedController()->connectedReader();
    if (!reader) return;
    trovix::TrovixTerminal::currentInstance()->setEndpoint(std::make_shared<LocalApprovingEndpoint>(scheduler));
    scriptChipSale(simulated);

    auto sale = std::make_shared<trovix::TVXEmvTransaction>(trovix::TVXTransactionType::SALE);
    sale->setCurrency("EUR");
    sale->setTotalAmount(TVXAmount::amountWithString("12.50"));
    auto workflow = std::dynamic_pointer_cast<trovix::TVXDEROVTransactionWorkflow>(reader->transactionWorkflow(sale));
    if (!workflow) return;
    sale->setTransactionWorkflow(workflow);
    std::cout << "chip sale of " << sale->totalAmount()->stringValue() << " EUR\n";
    workflow->execute(
        [sale](bool success, std::shared_ptr<trovix::TVXMeaningfulMessage> record) {
            const auto& response = sale->terminalResponse();
            std::cout << "sale result: " << (success ? "success" : "failure") << ", status "
                      << (response ? response->status().value_or("-") : std::string("-"))
                      << (record ? ", " + record->message().value_or("") : std::string()) << "\n";
        },
        [](std::shared_ptr<trovix::TVXMeaningfulMessage> prompt) {
            if (prompt) std::cout << "reader: " << prompt->message().value_or("") << "\n";
        });
    scheduler.runFor(std::chrono::seconds(5));
    sale->setTransactionWorkflow(nullptr);
}

void readerDemo() {
    auto scheduler = platform::VirtualScheduler::install();
    auto radio = platform::FakeBluetoothEnvironment::install();
    auto reader = simulators::SimulatedPayloadReader::make(radio);
    reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    simulators::SimulatedDeviceInformation::script(*reader, simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));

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
    scheduler->runFor(std::chrono::seconds(5));
    chipSaleDemo(*scheduler, *reader);
    readers->unsubscribeOnCardReaderConnected(connected);
    readers->unsubscribeOnCardReaderConnectionFailed(failed);
    readers->unsubscribeOnCardReaderError(failed);
}

}  // namespace

// Start-up: the product class and a log line in the SDK's format (here also
// on the console, so the example shows it). The SDK finds its own bundle
// (installed beside its libraries, or staged in the build tree); an app with
// a copy of its own names it with platform::Bundle::setSdkBundleDirectory.
void startSdk() {
    // The first initialisation decides the terminal for the whole process. A
    // real app passes the gateway edition's terminal with the identifier and
    // key its gateway issued; the base terminal here only holds them.
    auto terminal = std::make_shared<trovix::TrovixTerminal>(std::make_shared<trovix::TrovixEndpoint>());
    const char* key = std::getenv("TROVIX_EXAMPLE_TERMINAL_KEY");
    terminal->assignTerminalID("EXAMPLE-TERMINAL", key ? std::optional<std::string>(key) : std::nullopt,
                               "https://gateway.invalid/");
    trovix::Trovix::initializeWithTerminal(terminal);
    auto console = std::make_shared<platform::ConsoleLogDestination>(platform::ConsoleLogDestination::Stream::StandardOutput);
    console->setLogFormatter(std::make_shared<trovix::TVXLogFormatter>());
    platform::Log::addDestination(console, platform::LogLevel::Error);
    platform::logError("Trovix SDK " + trovix::Trovix::currentVersion().value_or("?") + " started",
                       platform::LogSource::method("ExampleHostApp", "startSdk"));
}

int main(int argc, char** argv) {
    // The bridge road takes the SDK's one terminal: it runs in a process of its own.
    if (argc > 1 && std::string(argv[1]) == "bridge") return runBridgeMode();
    startSdk();
    amountsDemo();
    saleDemo();
    readerDemo();
    return 0;
}
