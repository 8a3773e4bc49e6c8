// The bridge road end to end, as a host app runs it: the reader manager finds
// the simulated reader behind the fake central by its serial number and has
// the card-reader controller connect it; the bridge master reads a swiped
// card through the whole driver stack in virtual time and hands the host its
// card record; the host logs in and finds its merchant with the platform
// client and submits the record, with its own keys added, through the reader
// transaction manager to the loopback platform over real HTTPS. The two
// libraries never meet: the record crosses as a value, here.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "Kindra/KindraTestSupport.h"
#include "Kindra/KindraBTMgr.h"
#include "Kindra/KindraEMVTransaction.h"
#include "Kindra/KindraGlobals.h"
#include "Kindra/KindraMaster.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/PublicInterface/MobrelTxnOriginObject.h"
#include "Mobrel/Requests/MobrelMaster.h"
#include "Mobrel/Requests/MobrelRDRTransMgr.h"
#include "Mobrel/Utility/MobrelGlobals.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Storage/UserDefaults.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformAccounts.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformTransactions.h"
#include "Simulators/SimulatedSwipeCard.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::Dictionary;
using simulators::SimulatedPlatform;
using simulators::SimulatedSwipeCard;
using Texts = std::vector<std::string>;

constexpr const char* kSerial = "RDR-20240517-0042";
constexpr const char* kUser = "corner-shop";
constexpr const char* kPassword = "pw-Bridge 9%";
constexpr const char* kSessionKey = "sk-bridge-5f1e";
constexpr const char* kMerchant = "m-corner-1";

// What the host app hears from the reader manager.
struct ManagerEar : kindra::KindraBTMgrDelegate {
    std::vector<Texts> lists;
    Texts log;
    void didLocateReaders(const std::vector<std::string>& readers) override { lists.push_back(readers); }
    void didConnectReader() override { log.push_back("connected"); }
    void didReceiveReaderError(const std::string& e) override { log.push_back("error " + e); }
    void didFailReaderConnection(const std::string& e) override { log.push_back("failed " + e); }
};

// What the host app hears from the bridge master.
struct ReadEar : kindra::KindraMasterDelegate {
    struct Read {
        Dictionary gatewayDict;
        std::uint64_t status;
    };
    std::vector<Read> reads;
    Texts issues;
    void didCompleteCardRead(Dictionary gatewayDict, kindra::CardStatus status, Dictionary) override {
        reads.push_back({std::move(gatewayDict), status.value});
    }
    void didReceiveCardIssue(std::string message, kindra::CardStatus status) override {
        issues.push_back(message + " " + std::to_string(status.value));
    }
};

// What the host app hears from the platform client's reader transaction manager.
struct SaleEar : mobrel::MobrelRDRTransMgrDelegate {
    std::vector<std::uint64_t> statuses;
    std::shared_ptr<mobrel::MobrelTransResponse> response;
    Texts errors;
    void didCompleteRDRTransaction(std::shared_ptr<mobrel::MobrelTransResponse> r, mobrel::CoreStatus s) override {
        statuses.push_back(s.value);
        response = std::move(r);
    }
    void didFailRDRTransaction(std::vector<std::string> e, mobrel::CoreStatus s) override {
        statuses.push_back(s.value);
        errors = std::move(e);
    }
};

class BridgeRoadTest : public emvtest::LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        kindratest::cardReaderControllerOnTop();
        platform::ConsoleOutput::setSink(console);
        platform::Log::addDestination(logLines, platform::LogLevel::All);
        flowToken = center().addObserverForName(kindra::TransactionFlowNotification, [this](const platform::Notification& n) {
            events.push_back(n.userInfo.textOr(kindra::kFlowKey));
        });
        statusToken = center().addObserverForName(kindra::TransactionStatusNotification, [this](const platform::Notification& n) {
            events.push_back("status " + std::to_string(n.userInfo.unsignedInteger(kindra::kStatusKey).valueOr(99)));
        });

        // The loopback platform: the shop's login and merchant, and the sale.
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server.trustedCertificatePem()}));
        mobrel::MobrelSetTestMode(false);
        mobrel::MobrelSetAPIHostname(server.hostName());
        simulators::SimulatedPlatformAccounts accounts;
        accounts.addUser({kUser, kPassword, kSessionKey}).addMerchant({kMerchant, "Corner Shop", std::nullopt, false});
        server.setResponder([accounts, refuse = refuseSales](const SimulatedPlatform::Request& request) {
            if (auto reply = accounts.answer(request)) return reply;
            if (*refuse && request.method == "POST" && request.path == "/txns")
                return std::optional(SimulatedPlatform::Reply::json(
                    401, simulators::SimulatedPlatformEnvelope::errorList({{401, 2, "Invalid session key", {}}})));
            return simulators::SimulatedPlatformTransactions::answer(request);
        });
        mobrel::MobrelRDRTransMgr::sharedInstance().setDelegate(sale);

        // The reader, advertising FFA0 under its serial number.
        simulators::SimulatedReader::Options options;
        options.name = kSerial;
        reader = readerAnsweringInit(platform::bytesFromHex("D30430353030"), options);
        simulators::SimulatedDeviceInformation::script(*reader,
                                                       simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
    }
    void TearDown() override {
        center().removeObserver(flowToken);
        center().removeObserver(statusToken);
        mobrel::MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);
        // The platform client's settings as a fresh process has them.
        mobrel::MobrelSetKeys(std::nullopt, std::nullopt);
        mobrel::MobrelSetTestMode(true);
        mobrel::MobrelGlobals::sharedInstance().setZWLWhiteLabelAPIHostName(std::nullopt);
        trovix::TVXCardReaderController::sharedController()->getZAZezovaControllerInstance()->setDebugLogEnabled(false);
        platform::HttpClient::setCurrent(nullptr);
        server.stop();
        LinkFixture::TearDown();
        kindratest::resetBridgeState();
        platform::Log::removeDestination(logLines);
        platform::ConsoleOutput::setSink(nullptr);
    }
    static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }

    // The host app's side of the road up to the platform's answer.
    void runRoad() {
        // Saved once, as the host app does when the merchant pairs the reader.
        platform::UserDefaults::standardUserDefaults().setString(kSerial, "cardReaderSerialNumber");

        // The driver's debug lines are scanned for card data too.
        trovix::TVXCardReaderController::sharedController()->getZAZezovaControllerInstance()->setDebugLogEnabled(true);
        auto manager = kindra::KindraBTMgr::sharedInstance();
        manager->setDelegate(managerEar);
        manager->startKindraBTMgr();
        scheduler->runFor(1s);
        ASSERT_EQ(managerEar->lists, (std::vector<Texts>{{kSerial}}));
        manager->connectBTReader(kSerial);
        scheduler->runFor(5s);
        ASSERT_EQ(managerEar->log, Texts{"connected"});

        SimulatedSwipeCard::script(*reader, card);
        auto master = kindra::KindraMaster::sharedInstance();
        master->setDelegate(readEar);
        master->doReadCard(10.00, 0.80, 2.00, "USD", server.baseURL());
        scheduler->runFor(5s);
        ASSERT_EQ(readEar->reads.size(), 1u) << ::testing::PrintToString(readEar->issues);

        // The host: login, merchant, its keys on a copy of the record, the sale.
        std::optional<std::string> key;
        mobrel::MobrelMaster::sharedInstance().validateLoginCredentials(
            kUser, kPassword, [&](bool ok, std::optional<std::string> k) { key = ok ? k : std::nullopt; });
        scheduler->runFor(1s);
        ASSERT_EQ(key, kSessionKey);
        std::optional<std::string> merchant;
        mobrel::MobrelMaster::sharedInstance().getMerchantId(
            *key, [&](bool ok, std::optional<std::string> id, std::optional<std::string>) { merchant = ok ? id : std::nullopt; });
        scheduler->runFor(1s);
        ASSERT_EQ(merchant, kMerchant);
        Dictionary record = readEar->reads[0].gatewayDict;
        record.set("merchant", *merchant);
        record.set("type", 2);
        record.set("origin", platform::Value(std::make_shared<mobrel::MobrelTxnOriginObject>(
                                 mobrel::MobrelTxnOrigin::creditCardTerminal)));
        mobrel::MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(record, *key, server.baseURL());
        scheduler->runFor(1s);
    }
    std::vector<SimulatedPlatform::Request> sales() const {
        std::vector<SimulatedPlatform::Request> out;
        for (const auto& r : server.requests())
            if (r.method == "POST" && r.path == "/txns") out.push_back(r);
        return out;
    }
    // No track, key serial number, session key or password in the log or on the console.
    void expectNoSecretsWritten() const {
        std::string written = console->text();
        for (const auto& l : logLines->lines()) written += l + "\n";
        for (const std::string& secret : {card.encTrack1, card.encTrack2, card.ksn, std::string(kSessionKey),
                                          std::string(kPassword)})
            EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    }

    SimulatedSwipeCard::Card card;
    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
    std::shared_ptr<platform::CapturingLogDestination> logLines = std::make_shared<platform::CapturingLogDestination>();
    SimulatedPlatform server;
    std::shared_ptr<bool> refuseSales = std::make_shared<bool>(false);
    std::shared_ptr<simulators::SimulatedPayloadReader> reader;
    std::shared_ptr<ManagerEar> managerEar = std::make_shared<ManagerEar>();
    std::shared_ptr<ReadEar> readEar = std::make_shared<ReadEar>();
    std::shared_ptr<SaleEar> sale = std::make_shared<SaleEar>();
    Texts events;
    platform::NotificationToken flowToken = 0, statusToken = 0;
};

// Found, connected, read (2), submitted: one POST "/txns" in cents with track, ksn, "dukpt", method 2; the host gets 3.
TEST_F(BridgeRoadTest, BridgeRoad_SwipeSubmitted_PlatformApprovesWithStatus3) {
    runRoad();
    const auto& read = readEar->reads[0];
    EXPECT_EQ(read.status, 2u);
    EXPECT_EQ(read.gatewayDict, (Dictionary{{"total", 10.00},
                                            {"currency", "USD"},
                                            {"tax", 0.80},
                                            {"tip", 2.00},
                                            {"payment", Dictionary{{"ksn", card.ksn},
                                                                   {"track", card.encTrack1},
                                                                   {"encrypted", "dukpt"}}}}));
    EXPECT_TRUE(readEar->issues.empty());
    // The reader's prompt before the swipe, the read's last reader message.
    const auto& prompt = kindra::KindraMaster::sharedInstance()->apiTransaction()->resultMessage();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->message(), "SWIPE");
    EXPECT_EQ(events, (Texts{"Accept card reader", "Initialize terminal", "Card reader is connected", "Start card reader",
                             "status 0", "status 9", "Transaction Successful"}));

    const auto posted = sales();
    ASSERT_EQ(posted.size(), 1u);
    const json body = json::parse(posted[0].body);
    EXPECT_EQ(body["total"], 1000);
    EXPECT_EQ(body["tax"], 80);
    EXPECT_EQ(body["currency"], "USD");
    EXPECT_EQ(body["merchant"], kMerchant);
    EXPECT_EQ(body["payment"],
              json({{"track", card.encTrack1}, {"ksn", card.ksn}, {"encrypted", "dukpt"}, {"method", 2}}));
    EXPECT_EQ(posted[0].headerValues("SESSIONKEY"), Texts{kSessionKey});

    EXPECT_EQ(sale->statuses, std::vector<std::uint64_t>{3});
    ASSERT_TRUE(sale->response);
    EXPECT_EQ(sale->response->idString(), "tx-new");
    EXPECT_EQ(sale->response->total(), "1000");
    expectNoSecretsWritten();
}

// The platform refuses the sale with 401: didFailRDRTransaction with 4 and the refusal's text; the bridge's read stays 2.
TEST_F(BridgeRoadTest, BridgeRoad_PlatformRefuses401_FailedWithStatus4) {
    *refuseSales = true;
    runRoad();
    EXPECT_EQ(readEar->reads[0].status, 2u);
    for (const auto& e : events) EXPECT_NE(e, "status 3");
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(sale->statuses, std::vector<std::uint64_t>{4});
    ASSERT_EQ(sale->errors.size(), 1u);
    EXPECT_NE(sale->errors[0].find("401"), std::string::npos) << sale->errors[0];
    EXPECT_FALSE(sale->response);
    expectNoSecretsWritten();
}

}  // namespace
