#include "BridgeMode.h"

#include "AppSettings.h"
#include "ExitCodes.h"
#include "Kindra/KindraBTMgr.h"
#include "Kindra/KindraGlobals.h"
#include "Kindra/KindraMaster.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/PublicInterface/MobrelTransResponse.h"
#include "Mobrel/PublicInterface/MobrelTxnOriginObject.h"
#include "Mobrel/Requests/MobrelMaster.h"
#include "Mobrel/Requests/MobrelRDRTransMgr.h"
#include "Money.h"
#include "Platform/Storage/AppDirectories.h"
#include "Platform/Storage/UserDefaults.h"
#include "Trovix/Core/Components/TVXAmount.h"

#include <algorithm>
#include <iostream>

namespace hostapp {

namespace {

constexpr const char* kCurrency = "USD";
constexpr double kTotal = 10.00, kTax = 0.80, kTip = 2.00;

std::string usd(double amount) { return money(trovix::TVXAmount::amountWithDouble(amount), std::string(kCurrency)); }

// A card record value as the app may show it: card data as its length only,
// amounts in minor units.
std::string shown(const std::string& key, const platform::Value& value) {
    if (const auto* text = value.ifText()) {
        if (key == "track" || key == "ksn") return "(" + std::to_string(text->size()) + " characters)";
        return *text;
    }
    if (const auto* number = value.ifDouble()) return usd(*number);
    if (const auto* record = value.ifDictionary()) {
        std::string out = "{";
        for (const auto& [k, v] : *record) out += (out.size() > 1 ? ", " : "") + k + " = " + shown(k, v);
        return out + "}";
    }
    return "?";
}

// The platform's amounts are whole minor units ("1000" for 10.00 USD).
std::string fromMinorUnits(const std::optional<std::string>& minorUnits) {
    if (!minorUnits) return "-";
    const std::string exponent = "e-" + std::to_string(minorUnitsOf(kCurrency));
    const auto amount = trovix::TVXAmount::amountWithString(*minorUnits + exponent);
    return money(amount, std::string(kCurrency));
}

}  // namespace

BridgeApp::BridgeApp(Settings settings) : settings_(std::move(settings)) {}

void BridgeApp::start(std::function<void(int)> finished) {
    finished_ = std::move(finished);
    showSdkWarningsOnConsole();
    // Every progress text and status number the bridge posts, for the screen.
    auto& center = platform::NotificationCenter::defaultCenter();
    flowObserver_ = center.addObserverForName(kindra::TransactionFlowNotification, [](const platform::Notification& n) {
        std::cout << "   flow: " << n.userInfo.textOr(kindra::kFlowKey) << "\n";
    });
    statusObserver_ =
        center.addObserverForName(kindra::TransactionStatusNotification, [](const platform::Notification& n) {
            std::cout << "   status: " << n.userInfo.unsignedInteger(kindra::kStatusKey).valueOr(99) << "\n";
        });
    rememberReader();
}

void BridgeApp::giveUp() {
    std::cout << "the run took too long\n";
    quit(kNotRun);
}

// 1. The reader paired earlier: the bridge finds its serial number under
// "cardReaderSerialNumber" in the app's user defaults (a file in the app's
// private data directory).
void BridgeApp::rememberReader() {
    platform::AppDirectories::setDataDirectory(dataDirectory());
    platform::UserDefaults::standardUserDefaults().setString(settings_.readerSerialNumber, "cardReaderSerialNumber");
    std::cout << "1. paired reader " << settings_.readerSerialNumber << ", saved under \"cardReaderSerialNumber\"\n";
    setUpPlatformClient();
}

// 2. The platform client: test mode off, the platform's host.
void BridgeApp::setUpPlatformClient() {
    mobrel::MobrelSetTestMode(false);
    mobrel::MobrelSetAPIHostname(settings_.platformHostName);
    std::cout << "2. platform client set up for " << settings_.platformHostName << "\n";
    findReader();
}

// 3. Find and connect the reader: the manager scans and names every reader
// it finds; the app connects the one with its serial number.
void BridgeApp::findReader() {
    auto manager = kindra::KindraBTMgr::sharedInstance();
    manager->setDelegate(shared_from_this());
    manager->startKindraBTMgr();
}

void BridgeApp::didLocateReaders(const std::vector<std::string>& readers) {
    std::cout << "3. readers found:";
    for (const auto& r : readers) std::cout << " " << r;
    std::cout << "\n";
    if (connecting_ || std::find(readers.begin(), readers.end(), settings_.readerSerialNumber) == readers.end()) return;
    connecting_ = true;
    auto manager = kindra::KindraBTMgr::sharedInstance();
    manager->stopScan();
    manager->connectBTReader(settings_.readerSerialNumber);
}

void BridgeApp::didConnectReader() {
    std::cout << "   reader connected\n";
    readCard();
}

void BridgeApp::didReceiveReaderError(const std::string& error) { std::cout << "   reader error: " << error << "\n"; }

void BridgeApp::didFailReaderConnection(const std::string& error) {
    std::cout << "   reader connection failed: " << error << "\n";
    quit(kNotRun);
}

// 4. Read the card for the amounts. The bridge approves nothing: its status
// 2 only says the card was read; the platform decides.
void BridgeApp::readCard() {
    auto master = kindra::KindraMaster::sharedInstance();
    master->setDelegate(shared_from_this());
    std::cout << "4. read a card for " << usd(kTotal) << ", tax " << usd(kTax) << ", tip " << usd(kTip) << "\n";
    master->doReadCard(kTotal, kTax, kTip, kCurrency, settings_.platformURL);
}

void BridgeApp::didCompleteCardRead(platform::Dictionary gatewayDict, kindra::CardStatus status,
                                    platform::Dictionary) {
    std::cout << "   card read: status " << status.value << "\n";
    for (const auto& [key, value] : gatewayDict)
        std::cout << "     record " << key << " = " << shown(key, value) << "\n";
    logIn(std::move(gatewayDict));
}

void BridgeApp::didReceiveCardIssue(std::string message, kindra::CardStatus status) {
    std::cout << "   card issue: " << message << ", status " << status.value << "\n";
    quit(kFailed);
}

// 5. Log in to the platform. A real app asks the merchant and keeps neither
// the password nor the session key beyond the session.
void BridgeApp::logIn(platform::Dictionary record) {
    mobrel::MobrelMaster::sharedInstance().validateLoginCredentials(
        settings_.platformUser, platformPassword(),
        [this, record](bool ok, std::optional<std::string> sessionKey) mutable {
            if (!ok || !sessionKey) {
                std::cout << "5. platform login failed\n";
                return quit(kNotRun);
            }
            std::cout << "5. logged in to the platform\n";
            findMerchant(std::move(record), *sessionKey);
        });
}

void BridgeApp::findMerchant(platform::Dictionary record, std::string sessionKey) {
    mobrel::MobrelMaster::sharedInstance().getMerchantId(
        sessionKey,
        [this, record, sessionKey](bool ok, std::optional<std::string> id, std::optional<std::string> name) {
            if (!ok || !id) {
                std::cout << "   no merchant found\n";
                return quit(kNotRun);
            }
            std::cout << "   merchant " << *id << " (" << name.value_or("") << ")\n";
            submit(record, *id, sessionKey);
        });
}

// 6. Submit: the app adds the merchant, the payment method ("type") and the
// origin to its copy of the record; the platform's answer decides.
void BridgeApp::submit(platform::Dictionary record, const std::string& merchant, const std::string& sessionKey) {
    record.set("merchant", merchant);
    record.set("type", 2);  // payment method 2
    record.set("origin", platform::Value(std::make_shared<mobrel::MobrelTxnOriginObject>(
                             mobrel::MobrelTxnOrigin::creditCardTerminal)));
    std::cout << "6. submit the record with merchant, type 2 and origin creditCardTerminal\n";
    auto& transactions = mobrel::MobrelRDRTransMgr::sharedInstance();
    transactions.setDelegate(shared_from_this());
    transactions.doCardRDRTransaction(record, sessionKey, settings_.platformURL);
}

void BridgeApp::didCompleteRDRTransaction(std::shared_ptr<mobrel::MobrelTransResponse> response,
                                          mobrel::CoreStatus status) {
    std::cout << "7. outcome: platform transaction " << (response ? response->idString().value_or("?") : "?")
              << ", total " << fromMinorUnits(response ? response->total() : std::nullopt) << ", status "
              << status.value << "\n";
    quit(status.value == 3u ? kApproved : kFailed);
}

void BridgeApp::didFailRDRTransaction(std::vector<std::string> errors, mobrel::CoreStatus status) {
    std::cout << "7. outcome: the platform refused the transaction, status " << status.value << ":";
    for (const auto& e : errors) std::cout << " " << e;
    std::cout << "\n";
    quit(kFailed);
}

// 8. Quit: the app stops being the delegate, stops observing and lets the
// reader go.
void BridgeApp::quit(int exitCode) {
    if (!finished_) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (flowObserver_) center.removeObserver(*flowObserver_);
    if (statusObserver_) center.removeObserver(*statusObserver_);
    auto manager = kindra::KindraBTMgr::sharedInstance();
    if (manager->isBTReaderConnected()) manager->disconnectBTReader();
    manager->setDelegate(nullptr);
    kindra::KindraMaster::sharedInstance()->setDelegate(nullptr);
    mobrel::MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);
    std::cout << "8. quit: exit " << exitCode << "\n";
    auto finished = std::move(finished_);
    finished_ = nullptr;
    finished(exitCode);
}

}  // namespace hostapp
