/*
 * Sets up the simulated counterparts of the example's two modes and takes them down again. Each
 * constructor scripts the answers up front: the reader's on a fake radio, the server's on
 * loopback, and it installs a current HTTP client that trusts the server's certificate. The app
 * then runs against those scripts. In gateway mode a repeating main queue timer polls what the
 * peers have recorded and prints what is new; bridge mode has no such timer. The server pointer
 * doubles as the running mark, so stopping twice is harmless, but the URL getters need a peer that
 * is not yet stopped.
 */
#include "SimulatedPeers.h"

#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedCertificateAuthority.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedEmvSale.h"
#include "Simulators/SimulatedGateway.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformAccounts.h"
#include "Simulators/SimulatedPlatformTransactions.h"
#include "Simulators/SimulatedSwipeCard.h"

#include <chrono>
#include <iostream>

namespace hostapp {

namespace {

using Reply = simulators::SimulatedGateway::Reply;

// The reader's answer to the SDK's first command, and its device information.
void scriptReaderStartUp(simulators::SimulatedPayloadReader& reader) {
    reader.onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    simulators::SimulatedDeviceInformation::script(reader, simulators::SimulatedEmvSale::deviceInformation("ZRC20"));
}

// The tags of a TLV text, without their values (card data stay unprinted).
std::string tagsOf(const platform::Bytes& tlv) {
    // The space goes before each tag but the first, so tags 8A and 91 give "8A 91"; a text without
    // tags gives "none".
    std::string tags;
    for (const auto& [tag, value] : simulators::SimulatedPayloadCodec::parseTlv(tlv))
        tags += (tags.empty() ? "" : " ") + tag;
    return tags.empty() ? "none" : tags;
}

}  // namespace

GatewayPeers::GatewayPeers(GatewayAnswer answer, const std::string& terminalKey, const std::string& orderReference) {
    authority_ = std::make_shared<simulators::SimulatedCertificateAuthority>("Example Host App Test CA");
    simulators::SimulatedGateway::Options options;
    // The gateway and the HTTP client below must share this one authority, or the client would not
    // trust the gateway's certificate.
    options.authority = authority_;
    options.secret = terminalKey;
    gateway_ = std::make_unique<simulators::SimulatedGateway>(options);
    // Each answer comes 50 ms after its request, as across a network.
    auto script = [this](const char* path, const Reply& reply) {
        gateway_->onRequest(path, reply.after(std::chrono::milliseconds(50)));
    };
    // Scripted ahead of the switch because every kind of answer needs the terminal's settings
    // before a sale can start.
    script("settings/get",
           Reply::json(R"({"currencies":{"currency":["USD"]},)"
                       R"("terminalTaxes":{"terminalTax":[{"name":"State tax","percentage":5.26,"uid":"T1"}]}})"));
    // Each case scripts the sale's answer and just the later requests its run leads to. Approve
    // needs the most: the void's 12.00 is the 10.00 sale plus the 2.00 tip that GatewayApp::addTip
    // puts on it, so changing either figure means changing this one.
    switch (answer) {
    case GatewayAnswer::Approve:
        script("payment/sale", Reply::sale("A", "GW-EXAMPLE-0001", "10.00"));
        script("payment/updateTransaction", Reply::update("A", "APPROVAL"));
        script("reporting/list/EXAMPLE-TERMINAL", Reply::listPage({"GW-EXAMPLE-0001"}, "USD"));
        script("payment/refund", Reply::refund("A", "GW-EXAMPLE-VOID-0001", "12.00"));
        break;
    case GatewayAnswer::Decline: script("payment/sale", Reply::sale("D", "GW-EXAMPLE-0001", "0.00")); break;
    case GatewayAnswer::Fail: script("payment/sale", Reply::errorCode("PSE01")); break;
    case GatewayAnswer::NoReply:
        script("payment/sale", Reply::dropped());
        // The listed entry carries the app's own order reference, since the dropped answer never
        // gave the app a gateway reference to look the sale up by. The reversal scripted next then
        // settles it.
        script("reporting/list/EXAMPLE-TERMINAL", Reply::listOf({{"GW-EXAMPLE-0001", orderReference, 10.0}}));
        script("payment/reversal", Reply::reversal("A", "GW-EXAMPLE-REV-0001"));
        break;
    }
    // A real gateway's certificate chains to a CA the system trusts; this
    // one's to the test CA made above.
    platform::CurlHttpClient::Settings http;
    http.trustedCertificates = authority_->certificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(http));

    // The fake radio comes first because the reader is made on it.
    radio_ = platform::FakeBluetoothEnvironment::install();
    reader_ = simulators::SimulatedPayloadReader::make(radio_);
    scriptReaderStartUp(*reader_);
    simulators::SimulatedEmvSale::script(*reader_);

    std::cout << "[simulated gateway] serving at " << gateway_->baseURL() << "\n"
              << "[simulated reader] advertising, a chip card ready to insert\n";
    // The callback holds a plain `this`, so the timer has to be cancelled before this object or
    // its gateway goes away; `stop`, which the destructor also calls, does that.
    timer_ = platform::Scheduler::current()->mainQueue().postRepeating(std::chrono::milliseconds(2),
                                                                         [this] { showActivity(); });
}

GatewayPeers::~GatewayPeers() { stop(); }

std::string GatewayPeers::gatewayURL() const { return gateway_->baseURL(); }

// Runs twice in a normal run, once from `main` and once from the destructor; the second call finds
// no gateway and returns. The order matters: the last activity is printed while the gateway still
// exists, and the timer is cancelled before the reset because `showActivity` uses the gateway
// without checking it.
void GatewayPeers::stop() {
    if (!gateway_) return;
    showActivity();
    timer_.cancel();
    gateway_->stop();
    gateway_.reset();
    platform::HttpClient::setCurrent(nullptr);
}

// What the peers received since the last turn: every request the gateway
// took (with its signature check) and the online result the reader took.
void GatewayPeers::showActivity() {
    // The gateway's list holds the earlier requests too, so `requestsShown_` marks where the last
    // turn ended: with 3 shown and 5 recorded, this turn prints the entries at index 3 and 4.
    const auto requests = gateway_->requests();
    for (; requestsShown_ < requests.size(); ++requestsShown_) {
        const auto& request = requests[requestsShown_];
        std::cout << "[simulated gateway] took " << request.path;
        // The check's result is optional: a request without one prints no signature note, which
        // differs from "invalid".
        if (request.digestMatched) std::cout << ", signature " << (*request.digestMatched ? "valid" : "invalid");
        if (auto model = request.header("pinpad-model")) std::cout << ", pinpad-model " << *model;
        std::cout << "\n";
    }
    // The reader's list is also read from its start on each turn, so without this flag the same
    // online result would be printed again every 2 ms.
    if (onlineResultShown_) return;
    for (const auto& received : reader_->received()) {
        // Entries that did not parse have no command id to compare, so they are passed over first.
        if (!received.parsed || received.parsed->commandId != "8218") continue;
        // The gateway's items travel inside DF3B.
        const auto items = simulators::SimulatedPayloadCodec::parseTlv(received.parsed->data);
        const auto inner = items.find("DF3B");
        std::cout << "[simulated reader] took the online result: tags "
                  << (inner == items.end() ? std::string("none") : tagsOf(inner->second)) << "\n";
        // Set even when DF3B was absent and "none" was printed: the command's arrival is what
        // counts, not its content.
        onlineResultShown_ = true;
    }
}

BridgePeers::BridgePeers(const std::string& serialNumber, const std::string& user, const std::string& password) {
    radio_ = platform::FakeBluetoothEnvironment::install();
    simulators::SimulatedReader::Options options;
    // The reader advertises under the serial number, the same one `main` gives the app in its
    // settings.
    options.name = serialNumber;
    reader_ = simulators::SimulatedPayloadReader::make(radio_, options);
    reader_->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    simulators::SimulatedDeviceInformation::script(*reader_,
                                                   simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
    simulators::SimulatedSwipeCard::script(*reader_);

    platform_ = std::make_unique<simulators::SimulatedPlatform>();
    simulators::SimulatedPlatformAccounts accounts;
    accounts.addUser({user, password, "sk-example-session"})
        .addMerchant({"m-corner-1", "Corner Shop", std::nullopt, false});
    // Captures the accounts by value because the responder outlives this constructor's local.
    // Account requests get the first try; what they leave unanswered falls through to the
    // transactions, whose reply is returned as it is.
    platform_->setResponder([accounts](const simulators::SimulatedPlatform::Request& request) {
        if (auto reply = accounts.answer(request)) return reply;
        return simulators::SimulatedPlatformTransactions::answer(request);
    });
    // As for the gateway: the platform's certificate chains to a test CA.
    platform::CurlHttpClient::Settings http;
    http.trustedCertificates = platform_->trustedCertificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(http));
    std::cout << "[simulated platform] serving at " << platform_->baseURL() << "\n"
              << "[simulated reader] advertising as " << serialNumber << ", a card ready to swipe\n";
}

BridgePeers::~BridgePeers() { stop(); }

std::string BridgePeers::platformHostName() const { return platform_->hostName(); }

std::string BridgePeers::platformURL() const { return platform_->baseURL(); }

// As with the gateway, the null pointer marks a stopped platform, so the destructor's call after
// `main`'s does nothing.
void BridgePeers::stop() {
    if (!platform_) return;
    platform_->stop();
    platform_.reset();
    platform::HttpClient::setCurrent(nullptr);
}

}  // namespace hostapp
