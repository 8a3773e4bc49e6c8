// The bridge master end to end: the host app's card read through the
// card-reader controller, the SDK's reader workflow and the whole driver
// stack to a simulated reader behind the fake central, in virtual time; the
// host app's delegate and the two notifications record what the host hears.
#include "Kindra/KindraEMVTransaction.h"
#include "Kindra/KindraEndpoint.h"
#include "Kindra/KindraMaster.h"
#include "Kindra/KindraSharedAttr.h"
#include "Kindra/KindraTerminal.h"
#include "KindraTestSupport.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

namespace {

using namespace kindratest;
using kindra::KindraMaster;
using Events = std::vector<std::string>;

class KindraMasterTest : public BridgeFixture {
protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        log = std::make_shared<platform::CapturingLogDestination>();
        platform::Log::addDestination(log, platform::LogLevel::All);
        master = KindraMaster::sharedInstance();
        host = std::make_shared<RecordingHost>();
        master->setDelegate(host);
    }
    void TearDown() override {
        platform::Log::removeDestination(log);
        master->setDelegate(nullptr);
        BridgeFixture::TearDown();
    }
    void readCard(double total = 1.0, double tax = 0.08, double tip = 0.125, const std::string& currency = "EUR") {
        master->doReadCard(total, tax, tip, currency, "https://platform.example");
        scheduler->runFor(3s);
    }
    // The reader answers the host's connection requests again (Init and the
    // device information), as after being switched off and on.
    void scriptConnection() {
        reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
        simulators::SimulatedDeviceInformation::script(*reader,
                                                       simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
    }
    // No log line holds the card data of the scripted swipe, and none of the
    // bridge's own lines the serial number (its terminal key). (The driver's
    // debug lines name the serial it scans for: the reader's advertised name.)
    void expectNoCardDataLogged() const {
        for (const std::string& line : log->lines()) {
            for (const std::string& secret : {std::string(kEncTrack1), std::string(kEncTrack2), std::string(kKsn),
                                              std::string(kHolderName), hexOf(kHolderName)})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            if (line.find("Kindra") != std::string::npos) {
                EXPECT_EQ(line.find(kSerial), std::string::npos) << line;
            }
        }
    }

    NotificationEar ear;
    std::shared_ptr<platform::CapturingLogDestination> log;
    std::shared_ptr<KindraMaster> master;
    std::shared_ptr<RecordingHost> host;
};

// First read with no reader, then the reader connects by serial and a swipe with encrypted tracks reaches the host app as a card record.
TEST_F(KindraMasterTest, DoReadCard_NoReaderThenConnectAndSwipe_CardRecordToHost) {
    saveSerial();
    readCard();
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal", "Card reader is not connected", "status 7"}));
    auto terminal = std::dynamic_pointer_cast<kindra::KindraTerminal>(trovix::TrovixTerminal::currentInstance());
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal, master->bridgeTerminal());
    EXPECT_EQ(terminal->terminalID(), std::optional<std::string>(kSerial));
    EXPECT_EQ(terminal->terminalKey(), std::optional<std::string>(kSerial));
    ASSERT_TRUE(std::dynamic_pointer_cast<kindra::KindraEndpoint>(terminal->endpoint()));
    EXPECT_EQ(terminal->endpoint()->gatewayUrl(), std::optional<std::string>("https://platform.example/txns"));
    EXPECT_EQ(kindra::sharedURL, std::optional<std::string>("https://platform.example"));
    EXPECT_EQ(master->trovixSDK(), trovix::Trovix::instance());
    EXPECT_FALSE(master->apiTransaction());

    scriptSwipeWithTracks();
    ear.events.clear();
    // The driver's debug lines are scanned too.
    readerController->getZAZezovaControllerInstance()->setDebugLogEnabled(true);
    connectBySerial();
    scheduler->runFor(3s);
    EXPECT_EQ(ear.events, (Events{"Card Reader Connected", "Start card reader", "status 0", "status 9",
                                  "Transaction Successful"}));
    // The reader's start command: check-card mode 01 (swipe), amount 1.00, currency 840 (USD).
    ASSERT_EQ(taken("8200").size(), 1u);
    for (const char* item : {"DF0E0101", "9F0206000000000100", "5F2A020840"})
        EXPECT_NE(taken("8200")[0].find(item), std::string::npos) << item;
    // The SDK transaction: a SALE on the swipe interface, in USD, the amounts rounded half-to-even.
    auto sale = master->apiTransaction();
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->transactionType(), trovix::TVXTransactionType::SALE);
    ASSERT_TRUE(sale->cardReader());
    EXPECT_EQ(sale->cardReader(), readerController->connectedReader());
    EXPECT_EQ(sale->cardReader()->selectedCardInterface(), trovix::TVXCardReaderInterface::Swipe);
    EXPECT_EQ(sale->totalAmount()->stringValue(), "1");
    EXPECT_EQ(sale->tax()->stringValue(), "0.08");
    EXPECT_EQ(sale->tip()->stringValue(), "0.12");
    EXPECT_EQ(sale->currency(), std::optional<std::string>("USD"));

    ASSERT_EQ(host->reads.size(), 1u);
    EXPECT_TRUE(host->issues.empty());
    const Dictionary expected{{"total", 1.0},
                              {"currency", "EUR"},
                              {"tax", 0.08},
                              {"tip", 0.125},
                              {"payment", Dictionary{{"ksn", kKsn}, {"track", kEncTrack1}, {"encrypted", "dukpt"}}}};
    EXPECT_EQ(host->reads[0].gatewayDict, expected);
    EXPECT_EQ(host->reads[0].status, kindra::swipeCompleted);
    EXPECT_EQ(host->reads[0].cardInfo.textOr("cardHolderName"), kHolderName);
    EXPECT_EQ(master->gatewayDict(), expected);
    EXPECT_FALSE(log->lines().empty());
    expectNoCardDataLogged();

    // Switched off and on: the reconnection starts another read with the current record; this card brings no track data.
    ear.events.clear();
    readerController->disconnectReader();
    scheduler->runFor(2s);
    EXPECT_EQ(ear.events, Events{"Card Reader Disconnected"});
    scriptConnection();
    scriptSwipeWithoutTrackData();
    ear.events.clear();
    connectBySerial();
    scheduler->runFor(3s);
    EXPECT_EQ(ear.events, (Events{"Card Reader Connected", "Start card reader", "status 0", "status 9",
                                  "Transaction Successful"}));
    EXPECT_NE(master->apiTransaction(), sale);
    ASSERT_EQ(host->reads.size(), 2u);
    EXPECT_EQ(host->reads[1].status, kindra::swipeCompleted);
    EXPECT_EQ(host->reads[1].gatewayDict.textOr("currency"), "EUR");
    EXPECT_EQ(host->reads[1].gatewayDict.dictionary("payment").valueOr({}),
              (Dictionary{{"ksn", "N/A"}, {"track", "N/A"}, {"encrypted", "dukpt"}}));
    EXPECT_TRUE(host->issues.empty());
}

// With the reader connected first: the read starts at once; the TIMEOUT text during the read reaches the host as ("Device Timeout", 1).
TEST_F(KindraMasterTest, DoReadCard_ReaderConnectedTimeoutText_DeviceTimeoutIssue) {
    saveSerial();
    connectBySerial();
    scriptTimeoutText();
    readCard();
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal", "Card reader is connected",
                                  "Start card reader", "status 0"}));
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Device Timeout", 1}}));
    EXPECT_TRUE(host->reads.empty());
    EXPECT_FALSE(master->gatewayDict().contains("payment"));
}

// A card check the reader cancels after the prompt is a failed read: "Transaction Failed" with 4, the record unchanged.
TEST_F(KindraMasterTest, DoReadCard_CancelledCardCheck_TransactionFailedRecordUnchanged) {
    saveSerial();
    connectBySerial();
    scriptCancelledCardCheck();
    readCard(12.5, 1.0, 2.0, "USD");
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal", "Card reader is connected",
                                  "Start card reader", "status 0", "status 9", "Transaction Failed"}));
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Transaction Failed", 4}}));
    EXPECT_TRUE(host->reads.empty());
    EXPECT_EQ(master->gatewayDict(), (Dictionary{{"total", 12.5}, {"currency", "USD"}, {"tax", 1.0}, {"tip", 2.0}}));
    // The run is over: the transaction let go of its workflow.
    ASSERT_TRUE(master->apiTransaction());
    EXPECT_FALSE(master->apiTransaction()->transactionWorkflow());
}

// A communication error while the reader waits for the card reaches the host as the unresponsive reader, status 8.
TEST_F(KindraMasterTest, DoReadCard_CommunicationError_UnresponsiveIssue) {
    saveSerial();
    connectBySerial();
    promptsSwipe();
    readCard();
    signalCommunicationError();
    EXPECT_EQ(host->issues,
              (std::vector<RecordingHost::Issue>{{"Device unresponsive, please try to turn on/off device to try again", 8}}));
    EXPECT_TRUE(host->reads.empty());
    // A reader error ends the run without a result: the transaction let go of its workflow.
    EXPECT_FALSE(master->apiTransaction()->transactionWorkflow());
}

// Without a delegate the notifications are posted and the record gets its payment.
TEST_F(KindraMasterTest, DoReadCard_NoDelegate_NotificationsAndPayment) {
    master->setDelegate(nullptr);
    saveSerial();
    connectBySerial();
    scriptSwipeWithTracks();
    readCard();
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal", "Card reader is connected",
                                  "Start card reader", "status 0", "status 9", "Transaction Successful"}));
    EXPECT_EQ(master->gatewayDict().dictionary("payment").valueOr({}).textOr("track"), kEncTrack1);
    EXPECT_TRUE(host->reads.empty() && host->issues.empty());
}

// No serial number saved at the first read: an issue, no read, no terminal; the next read sets the terminal up.
TEST_F(KindraMasterTest, DoReadCard_NoSerialSaved_IssueThenSetUpOnNextRead) {
    readCard();
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal"}));
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Card reader serial number is not saved", 4}}));
    EXPECT_FALSE(master->terminalInit());
    EXPECT_FALSE(master->bridgeTerminal());
    EXPECT_FALSE(master->apiTransaction());

    saveSerial();
    ear.events.clear();
    readCard();
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal", "Card reader is not connected", "status 7"}));
    EXPECT_EQ(master->terminalInit(), std::optional<bool>(true));
    EXPECT_TRUE(std::dynamic_pointer_cast<kindra::KindraTerminal>(trovix::TrovixTerminal::currentInstance()));

    // The reader callbacks the set-up subscribed to post their flow texts.
    ear.events.clear();
    readerController->fireOnCardReaderConnectionFailedEvent(nullptr);
    readerController->fireDeviceErrorEvent(nullptr);
    EXPECT_EQ(ear.events, (Events{"Card Reader Failed", "Card Reader Error"}));
}

// A bridge transaction run with no reader connected ends at once: a reader issue (4) and FAILED.
TEST_F(KindraMasterTest, TransactionExecute_NoReader_IssueAndFailed) {
    auto sale = std::make_shared<kindra::KindraEMVTransaction>(trovix::TVXTransactionType::SALE);
    sale->setDelegate(master);
    std::vector<trovix::TVXTransactionStatus> completions;
    int readerEvents = 0;
    sale->execute([&](trovix::TVXTransactionStatus s, std::shared_ptr<trovix::TVXMeaningfulError>) { completions.push_back(s); },
                  [&](std::shared_ptr<trovix::TVXMeaningfulMessage>) { ++readerEvents; });
    EXPECT_EQ(completions, std::vector<trovix::TVXTransactionStatus>{trovix::TVXTransactionStatus::FAILED});
    EXPECT_EQ(readerEvents, 0);
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Card reader is not connected", 4}}));
    EXPECT_FALSE(sale->transactionWorkflow());
    sale->setDelegate(nullptr);
}

// A terminal the host installed before the bridge keeps the SDK: the bridge neither authenticates it nor reads.
TEST_F(KindraMasterTest, DoReadCard_AnotherTerminalFirst_NoAuthenticationNoRead) {
    class GatewayTerminal : public trovix::TrovixTerminal {
    public:
        int authentications = 0;
        void authenticate(trovix::TVXSuccessHandler handler) override {
            ++authentications;
            if (handler) handler(true, nullptr);
        }
    };
    auto gateway = std::make_shared<GatewayTerminal>();
    trovix::Trovix::initializeWithTerminal(gateway);
    saveSerial();
    readCard();
    EXPECT_EQ(ear.events, (Events{"Accept card reader", "Initialize terminal"}));
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Card reader terminal is not the bridge terminal", 4}}));
    EXPECT_EQ(gateway->authentications, 0);
    EXPECT_EQ(trovix::TrovixTerminal::currentInstance(), gateway);

    // Neither a connected reader nor a later connection starts a read.
    connectBySerial();
    ear.events.clear();
    host->issues.clear();
    readCard();
    EXPECT_EQ(ear.events, Events{"Accept card reader"});
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Card reader terminal is not the bridge terminal", 4}}));
    EXPECT_FALSE(master->apiTransaction());
    EXPECT_TRUE(taken("8200").empty());
    EXPECT_EQ(gateway->authentications, 0);
}

}  // namespace
