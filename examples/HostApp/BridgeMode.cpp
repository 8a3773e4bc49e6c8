// The bridge road as a point-of-sale app runs it, against simulated peers:
// a Bluetooth LE card reader behind the fake central (advertising the reader
// service under its serial number, in simulated time) and the loopback
// payment platform (real HTTPS on 127.0.0.1 with a test CA made at start).
//
// 1. The app saved the reader's serial number under "cardReaderSerialNumber"
//    when the merchant paired it.
// 2. KindraBTMgr finds readers by name and connects the one with that serial
//    number through the SDK's card-reader controller.
// 3. KindraMaster reads a swiped card for the amounts and hands the app the
//    card record: the amounts, the currency and the encrypted track with its
//    key serial number. The bridge approves nothing: its status 2 only says
//    the card was read.
// 4. The app logs in to the platform, finds its merchant, adds "merchant",
//    "type" (the payment method) and "origin" to a copy of the record and
//    submits it through Mobrel's reader transaction manager; the platform's
//    answer (status 3, or 4) decides.
//
// The two libraries never call each other: the record crosses here, as a
// value. Nothing secret is printed: the track and key serial number show as
// lengths only, the session key and password not at all.
#include "BridgeMode.h"

#include "Kindra/KindraBTMgr.h"
#include "Kindra/KindraGlobals.h"
#include "Kindra/KindraMaster.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/PublicInterface/MobrelTxnOriginObject.h"
#include "Mobrel/Requests/MobrelMaster.h"
#include "Mobrel/Requests/MobrelRDRTransMgr.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Storage/UserDefaults.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformAccounts.h"
#include "Simulators/SimulatedPlatformTransactions.h"
#include "Simulators/SimulatedSwipeCard.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* kSerial = "RDR-20240517-0042";
constexpr const char* kUser = "corner-shop";

// The simulated platform's login. A real app asks the merchant and keeps
// neither the password nor the session key beyond the session.
std::string platformPassword() {
    const char* password = std::getenv("TROVIX_EXAMPLE_PLATFORM_PASSWORD");
    return password ? password : "example platform password";
}

// A record value as the app may show it: card data as its length only.
std::string shown(const std::string& key, const platform::Value& value) {
    if (const auto* text = value.ifText()) {
        if (key == "track" || key == "ksn") return "(" + std::to_string(text->size()) + " characters)";
        return *text;
    }
    if (const auto* d = value.ifDouble()) {
        std::string s = std::to_string(*d);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s += '0';
        return s;
    }
    if (const auto* record = value.ifDictionary()) {
        std::string out = "{";
        for (const auto& [k, v] : *record) out += (out.size() > 1 ? ", " : "") + k + " = " + shown(k, v);
        return out + "}";
    }
    return "?";
}

class ReaderManagerHost : public kindra::KindraBTMgrDelegate {
public:
    bool connected = false;
    void didLocateReaders(const std::vector<std::string>& readers) override {
        std::cout << "readers found:";
        for (const auto& r : readers) std::cout << " " << r;
        std::cout << "\n";
    }
    void didConnectReader() override {
        connected = true;
        std::cout << "reader connected\n";
    }
    void didReceiveReaderError(const std::string& error) override { std::cout << "reader error: " << error << "\n"; }
    void didFailReaderConnection(const std::string& error) override {
        std::cout << "reader connection failed: " << error << "\n";
    }
};

class CardReadHost : public kindra::KindraMasterDelegate {
public:
    std::optional<platform::Dictionary> record;
    void didCompleteCardRead(platform::Dictionary gatewayDict, kindra::CardStatus status,
                             platform::Dictionary) override {
        std::cout << "card read: status " << status.value << "\n";
        for (const auto& [key, value] : gatewayDict) std::cout << "  record " << key << " = " << shown(key, value) << "\n";
        record = std::move(gatewayDict);
    }
    void didReceiveCardIssue(std::string message, kindra::CardStatus status) override {
        std::cout << "card issue: " << message << ", status " << status.value << "\n";
    }
};

class SaleHost : public mobrel::MobrelRDRTransMgrDelegate {
public:
    std::optional<std::uint64_t> status;
    void didCompleteRDRTransaction(std::shared_ptr<mobrel::MobrelTransResponse> response,
                                   mobrel::CoreStatus s) override {
        status = s.value;
        std::cout << "platform transaction " << (response ? response->idString().value_or("?") : "?") << ": total "
                  << (response ? response->total().value_or("?") : "?") << ", status " << s.value << "\n";
    }
    void didFailRDRTransaction(std::vector<std::string> errors, mobrel::CoreStatus s) override {
        status = s.value;
        std::cout << "platform transaction failed, status " << s.value << ":";
        for (const auto& e : errors) std::cout << " " << e;
        std::cout << "\n";
    }
};

}  // namespace

int runBridgeMode() {
    // The simulated world: time, radio, reader and platform.
    auto scheduler = platform::VirtualScheduler::install();
    auto radio = platform::FakeBluetoothEnvironment::install();
    simulators::SimulatedReader::Options options;
    options.name = kSerial;
    auto reader = simulators::SimulatedPayloadReader::make(radio, options);
    reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    simulators::SimulatedDeviceInformation::script(*reader, simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
    simulators::SimulatedPlatform server;
    simulators::SimulatedPlatformAccounts accounts;
    accounts.addUser({kUser, platformPassword(), "sk-example-session"})
        .addMerchant({"m-corner-1", "Corner Shop", std::nullopt, false});
    server.setResponder([accounts](const simulators::SimulatedPlatform::Request& request) {
        if (auto reply = accounts.answer(request)) return reply;
        return simulators::SimulatedPlatformTransactions::answer(request);
    });
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
        platform::CurlHttpClient::Settings{std::chrono::seconds(30), server.trustedCertificatePem()}));
    mobrel::MobrelSetTestMode(false);
    mobrel::MobrelSetAPIHostname(server.hostName());
    std::cout << "bridge mode: simulated reader " << kSerial << ", platform at " << server.baseURL() << "\n";

    // Every progress text and status number the bridge posts.
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto flow = center.addObserverForName(kindra::TransactionFlowNotification, [](const platform::Notification& n) {
        std::cout << "flow: " << n.userInfo.textOr(kindra::kFlowKey) << "\n";
    });
    const auto status = center.addObserverForName(kindra::TransactionStatusNotification, [](const platform::Notification& n) {
        std::cout << "status: " << n.userInfo.unsignedInteger(kindra::kStatusKey).valueOr(99) << "\n";
    });
    const auto done = [&](int code) {
        center.removeObserver(flow);
        center.removeObserver(status);
        kindra::KindraBTMgr::sharedInstance()->setDelegate(nullptr);
        kindra::KindraMaster::sharedInstance()->setDelegate(nullptr);
        mobrel::MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);
        platform::HttpClient::setCurrent(nullptr);
        server.stop();
        return code;
    };

    // 1, 2: the serial number, the reader found and connected.
    platform::UserDefaults::standardUserDefaults().setString(kSerial, "cardReaderSerialNumber");
    std::cout << "serial number saved under \"cardReaderSerialNumber\"\n";
    auto managerHost = std::make_shared<ReaderManagerHost>();
    auto manager = kindra::KindraBTMgr::sharedInstance();
    manager->setDelegate(managerHost);
    manager->startKindraBTMgr();
    scheduler->runFor(1s);
    manager->stopScan();
    manager->connectBTReader(kSerial);
    scheduler->runFor(5s);
    if (!managerHost->connected) return done(1);

    // 3: the card read; the reader takes the swipe.
    simulators::SimulatedSwipeCard::script(*reader);
    auto readHost = std::make_shared<CardReadHost>();
    auto master = kindra::KindraMaster::sharedInstance();
    master->setDelegate(readHost);
    std::cout << "reading 10.00 USD, tax 0.80, tip 2.00\n";
    master->doReadCard(10.00, 0.80, 2.00, "USD", server.baseURL());
    // One read at a time: a second read while this one runs is refused with
    // an issue, and this one goes on to its one ending.
    std::cout << "asking for a second read while the first runs\n";
    master->doReadCard(25.00, 0.00, 0.00, "USD", server.baseURL());
    scheduler->runFor(5s);
    if (!readHost->record) return done(1);

    // 4: login, merchant, the app's keys, the submission.
    std::optional<std::string> sessionKey;
    mobrel::MobrelMaster::sharedInstance().validateLoginCredentials(
        kUser, platformPassword(), [&](bool ok, std::optional<std::string> key) { if (ok) sessionKey = key; });
    scheduler->runFor(1s);
    if (!sessionKey) {
        std::cout << "platform login failed\n";
        return done(1);
    }
    std::cout << "logged in to the platform\n";
    std::optional<std::string> merchant;
    mobrel::MobrelMaster::sharedInstance().getMerchantId(
        *sessionKey, [&](bool ok, std::optional<std::string> id, std::optional<std::string> name) {
            if (!ok) return;
            merchant = id;
            std::cout << "merchant " << id.value_or("?") << " (" << name.value_or("") << ")\n";
        });
    scheduler->runFor(1s);
    if (!merchant) return done(1);
    platform::Dictionary record = *readHost->record;
    record.set("merchant", *merchant);
    record.set("type", 2);  // payment method 2
    record.set("origin", platform::Value(std::make_shared<mobrel::MobrelTxnOriginObject>(
                             mobrel::MobrelTxnOrigin::creditCardTerminal)));
    std::cout << "submitting the record with merchant, type 2 and origin creditCardTerminal\n";
    auto saleHost = std::make_shared<SaleHost>();
    mobrel::MobrelRDRTransMgr::sharedInstance().setDelegate(saleHost);
    mobrel::MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(record, *sessionKey, server.baseURL());
    scheduler->runFor(1s);
    return done(saleHost->status == 3u ? 0 : 1);
}
