// A host app of the installed kit, tried without hardware through the
// simulated peers the kit installs: it starts the SDK against the loopback
// gateway, reads one of the SDK's own texts from the bundle installed beside
// its libraries (it names no bundle directory), works out an amount, then
// connects the simulated reader behind the fake Bluetooth central and sells
// 10.00 USD on a chip card, which the gateway approves.
//
// It runs on the real scheduler: while it waits, the main thread drives the
// main queue, where the SDK delivers its handlers; the peers answer from
// threads of their own, in real time. Exits 0 when the sale is approved.
// Usage: trovix_consumer [data directory, default ./TrovixConsumerData]
#include <Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h>
#include <Platform/Dispatch/Scheduler.h>
#include <Platform/Network/CurlHttpClient.h>
#include <Platform/Resources/Bundle.h>
#include <Platform/Storage/AppDirectories.h>
#include <Simulators/SimulatedDeviceInformation.h>
#include <Simulators/SimulatedEmvSale.h>
#include <Simulators/SimulatedGateway.h>
#include <Simulators/SimulatedPayloadReader.h>
#include <Trovix/Core/Components/TVXAmount.h>
#include <Trovix/Core/Reader/TVXCardReaderController.h>
#include <Trovix/Core/Reader/TrovixCardReader.h>
#include <Trovix/Core/Response/TVXMeaningfulError.h>
#include <Trovix/Core/Services/TVXErrorHandlerService.h>
#include <Trovix/Core/Utilities/TVXTransactionStatuses.h>
#include <Trovix/Core/Utilities/TVXUtilities.h>
#include <Trovix/Gandrel/TVXGandrelTerminal.h>
#include <Trovix/Gandrel/TVXGandrelTransaction.h>
#include <Trovix/Trovix.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Reply = simulators::SimulatedGateway::Reply;

// Drives the main queue until `done` holds or `timeout` passes.
bool runMainQueueUntil(const std::function<bool()>& done, platform::Duration timeout) {
    return platform::Scheduler::current()->mainQueue().runUntil(done, timeout);
}

}  // namespace

int main(int argc, char** argv) {
    // The loopback gateway: HTTPS on 127.0.0.1 with a certificate of a test
    // CA made now, which the HTTP client is told to trust. A real app names
    // its gateway's URL and keeps the system's CAs.
    const std::string terminalKey = "consumer terminal key";
    simulators::SimulatedGateway::Options options;
    options.secret = terminalKey;
    simulators::SimulatedGateway gateway(options);
    gateway.onRequest("settings/get", Reply::json(R"({"currencies":{"currency":["USD"]}})"));
    gateway.onRequest("payment/sale", Reply::sale("A", "GW-CONSUMER-0001", "10.00"));
    platform::CurlHttpClient::Settings http;
    http.trustedCertificates = gateway.trustedCertificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(http));

    // The simulated reader behind the fake Bluetooth central, scripted for
    // the SDK's start-up exchanges and one chip sale.
    auto radio = platform::FakeBluetoothEnvironment::install();
    auto reader = simulators::SimulatedPayloadReader::make(radio);
    reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    simulators::SimulatedDeviceInformation::script(*reader, simulators::SimulatedEmvSale::deviceInformation("ZRC20"));
    simulators::SimulatedEmvSale::script(*reader);

    // The store of answered sales: the app's private data directory and the
    // store's password (a real app keeps it in its secure storage).
    platform::AppDirectories::setDataDirectory(argc > 1 ? argv[1] : "TrovixConsumerData");
    trovix::TVXUtilities::setStorePassword(std::string("consumer store password"));

    // The first initialisation decides the terminal for the process.
    auto terminal = std::make_shared<trovix::TVXGandrelTerminal>(std::string("CONSUMER-TERMINAL"), terminalKey,
                                                                 gateway.baseURL());
    trovix::Trovix::initializeWithTerminal(terminal);
    std::cout << "sdk version: " << trovix::Trovix::currentVersion().value_or("?") << "\n"
              << "sdk bundle: " << platform::Bundle::sdkBundle()->bundlePath() << "\n";
    // The error's message comes from the SDK bundle's string table.
    std::cout << "error text: " << trovix::TVXErrorHandlerService::noDeviceFoundError()->message().value_or("") << "\n";
    // Amounts are decimal, rounded half-to-even to cents when made: 2.345
    // becomes 2.34, so the total is 22.33.
    auto total = trovix::TVXAmount::amountWithString("19.99");
    total->add(trovix::TVXAmount::amountWithString("2.345"));
    std::cout << "amount: " << total->stringValue() << "\n";

    std::optional<bool> authenticated;
    terminal->authenticate([&](bool ok, std::shared_ptr<trovix::TVXMeaningfulError>) { authenticated = ok; });
    runMainQueueUntil([&] { return authenticated.has_value(); }, 10s);
    std::cout << "terminal authenticated: " << (authenticated.value_or(false) ? "yes" : "no") << "\n";

    auto readers = trovix::TVXCardReaderController::sharedController();
    readers->connectBluetoothReader(nullptr);
    if (!runMainQueueUntil([&] { return readers->isReaderConnected(); }, 20s)) {
        std::cout << "reader: none connected\n";
        return 1;
    }
    std::cout << "reader connected: " << readers->connectedReader()->name() << "\n";
    readers->connectedReader()->setSelectedCardInterface(trovix::TVXCardReaderInterface::SwipeOrInsertOrTap);

    auto sale = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    sale->setCurrency("USD");
    sale->setTotalAmount(trovix::TVXAmount::amountWithString("10.00"));
    std::optional<trovix::TVXTransactionStatus> outcome;
    sale->execute(
        [&](trovix::TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            outcome = status;
            if (error) std::cout << "sale error: " << error->code() << " " << error->message().value_or("") << "\n";
        },
        [](std::shared_ptr<trovix::TVXMeaningfulMessage>) {});
    runMainQueueUntil([&] { return outcome.has_value(); }, 30s);
    std::cout << "sale: "
              << (outcome ? trovix::TVXTransactionStatuses::valueOf(*outcome).value_or("?") : std::string("no outcome"))
              << " " << sale->externalID().value_or("-") << "\n";

    // The reader goes before the peers do.
    readers->disconnectReader();
    runMainQueueUntil([&] { return !readers->isReaderConnected(); }, 5s);
    platform::HttpClient::setCurrent(nullptr);
    return outcome == trovix::TVXTransactionStatus::APPROVED ? 0 : 1;
}
