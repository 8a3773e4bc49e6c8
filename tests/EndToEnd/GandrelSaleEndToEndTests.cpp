// The gateway edition's whole EMV sale, as a host app runs it: a gateway
// terminal authenticated against the loopback gateway, the simulated reader
// connected behind the fake central, a TVXGandrelTransaction through the
// reader stack and the gateway SDK and back. Virtual time drives every queue;
// only the gateway exchange is real loopback HTTPS, which the gateway checks
// with its own codec (digest, chain).
#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Storage/AppDirectories.h"
#include "Simulators/SimulatedEmvSale.h"
#include "Simulators/SimulatedGateway.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Gandrel/TVXGandrelTerminal.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"
#include "Trovix/Trovix.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using simulators::SimulatedEmvSale;
using simulators::SimulatedGateway;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;
using trovix::TVXTransactionStatus;

constexpr const char* kTerminalKey = "Gateway-Terminal-Key-42";
constexpr const char* kSettingsReply =
    R"({"currencies":{"currency":["USD"]},"terminalTaxes":{"terminalTax":[{"name":"VAT","percentage":8,"uid":"T1"}]}})";

class GandrelSaleEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        radio = platform::FakeBluetoothEnvironment::install();
        platform::AppDirectories::setDataDirectory(dataDir.path());
        trovix::TVXUtilities::setStorePassword(std::string("end to end store password"));
        lines = std::make_shared<platform::CapturingLogDestination>();
        platform::Log::addDestination(lines, platform::LogLevel::All);
        trovix::CoreLogger::singleton().sdkMode(1);  // the gateway SDK's debug lines too

        SimulatedGateway::Options options;
        options.secret = kTerminalKey;
        gateway = std::make_unique<SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = gateway->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        trovix::RestConnector::install(std::make_shared<trovix::RestConnectorHttpsFull>());

        terminal = std::make_shared<trovix::TVXGandrelTerminal>(std::string("4321"), std::string(kTerminalKey),
                                                                gateway->baseURL());
        trovix::Trovix::initializeWithTerminal(terminal);
        gateway->onRequest("settings/get", SimulatedGateway::Reply::json(kSettingsReply));
        std::vector<bool> authenticated;
        terminal->authenticate([&](bool ok, std::shared_ptr<trovix::TVXMeaningfulError>) { authenticated.push_back(ok); });
        scheduler->runFor(2s);
        ASSERT_EQ(authenticated, std::vector<bool>{true});

        reader = SimulatedPayloadReader::make(radio);
        reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
        simulators::SimulatedDeviceInformation::script(*reader, SimulatedEmvSale::deviceInformation("ZRC20"));
        auto readers = trovix::TVXCardReaderController::sharedController();
        readers->connectBluetoothReader(nullptr);
        scheduler->runFor(5s);
        ASSERT_TRUE(readers->isReaderConnected());
        readers->connectedReader()->setSelectedCardInterface(trovix::TVXCardReaderInterface::SwipeOrInsertOrTap);
        SimulatedEmvSale::script(*reader);
    }
    void TearDown() override {
        platform::Log::removeDestination(lines);
        trovix::CoreLogger::singleton().sdkMode(0);
        sale.reset();
        scheduler->runFor(5s);
        gateway.reset();
        trovix::RestConnector::install(nullptr);
        platform::HttpClient::setCurrent(nullptr);
        platform::AppDirectories::setDataDirectory("");
    }

    // Sells 10.00 USD on the reader and runs until the run is over.
    void sell() {
        startSale();
        scheduler->runFor(10s);
    }
    // Starts the sale of 10.00 USD on the reader.
    void startSale() {
        sale = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
        sale->setCurrency("USD");
        sale->setTotalAmount(trovix::TVXAmount::amountWithString("10.00"));
        execute(sale, completions);
    }
    struct Completion;
    void execute(const std::shared_ptr<trovix::TVXGandrelTransaction>& t, std::vector<Completion>& into) {
        t->execute([&into](TVXTransactionStatus status,
                           std::shared_ptr<trovix::TVXMeaningfulError> error) { into.push_back({status, error}); },
                   [](std::shared_ptr<trovix::TVXMeaningfulMessage>) {});
    }
    // Runs in small steps of virtual time until `done` holds (at most 10 s).
    void runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) scheduler->runFor(10ms);
        ASSERT_TRUE(done());
    }
    std::size_t startCommands() const {
        std::size_t n = 0;
        for (const auto& r : reader->received())
            if (r.parsed && r.parsed->commandId == "8200") ++n;
        return n;
    }
    std::vector<SimulatedGateway::Request> sales() const {
        std::vector<SimulatedGateway::Request> out;
        for (const auto& r : gateway->requests())
            if (r.path == "payment/sale") out.push_back(r);
        return out;
    }
    // The data of the online results (8218) the reader took, as hex.
    std::vector<std::string> onlineResults() const {
        std::vector<std::string> out;
        for (const auto& r : reader->received())
            if (r.parsed && r.parsed->commandId == "8218") out.push_back(platform::hexFromBytes(r.parsed->data));
        return out;
    }
    void expectNoSecretsLogged(const std::vector<std::string>& secrets) const {
        for (const auto& line : lines->lines())
            for (const auto& secret : secrets)
                if (!secret.empty()) {
                    EXPECT_EQ(line.find(secret), std::string::npos) << line;
                }
    }

    struct Completion {
        TVXTransactionStatus status;
        std::shared_ptr<trovix::TVXMeaningfulError> error;
    };
    testsupport::TempDirectory dataDir{"gandrel-e2e"};
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> radio;
    std::shared_ptr<platform::CapturingLogDestination> lines;
    std::unique_ptr<SimulatedGateway> gateway;
    std::shared_ptr<trovix::TVXGandrelTerminal> terminal;
    std::shared_ptr<SimulatedPayloadReader> reader;
    std::shared_ptr<trovix::TVXGandrelTransaction> sale;
    std::vector<Completion> completions;
};

// An approved chip sale: one signed sale with the completed EMV data, the reader's KSN, the card type and the
// reader model; the reader gets 8A and 91 only; APPROVED once, stored; nothing secret in the log.
TEST_F(GandrelSaleEndToEndTest, EmvSale_GatewayApproves_ApprovedOnceAndStored) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-000101", "10.00"));
    sell();

    const auto sent = sales();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].digestMatched, std::optional<bool>(true));
    EXPECT_EQ(sent[0].header("pinpad-model"), std::optional<std::string>("ZODERER"));
    const auto body = nlohmann::json::parse(sent[0].body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << sent[0].body;
    const auto& emv = body["paymentMethod"]["emvTlv"];
    ASSERT_TRUE(emv.is_object()) << sent[0].body;
    EXPECT_EQ(emv.value("ksn", ""), SimulatedEmvSale::Card{}.onlineKsnHex);
    EXPECT_EQ(emv.value("cardType", ""), "VISA");
    // The completed payload: the added items in front of the reader's text, as it came.
    const std::string readerText = sale->onlineTransactionEmvPayload().value_or("");
    ASSERT_FALSE(readerText.empty());
    EXPECT_EQ(emv.value("tlvString", ""),
              "DF7903332E30" "5F2000" "9F42020840" "DF7807FFFF9876543210" "9F0607A0000000031010" + readerText);

    // The reader got the gateway's 8A and 91 and nothing else, and approved.
    const auto results = onlineResults();
    ASSERT_EQ(results.size(), 1u);
    const auto outer = SimulatedPayloadCodec::parseTlv(platform::bytesFromHex(results[0]));
    ASSERT_TRUE(outer.count("DF3B"));
    const auto inner = SimulatedPayloadCodec::parseTlv(outer.at("DF3B"));
    EXPECT_EQ(inner.size(), 2u);
    EXPECT_EQ(platform::hexFromBytes(inner.count("8A") ? inner.at("8A") : Bytes{}), "3030");
    EXPECT_EQ(platform::hexFromBytes(inner.count("91") ? inner.at("91") : Bytes{}), "0102030405060708");
    EXPECT_TRUE(reader->scriptDone());

    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::APPROVED);
    EXPECT_EQ(completions[0].error, nullptr);
    EXPECT_EQ(sale->currentStatus(), TVXTransactionStatus::APPROVED);
    EXPECT_EQ(sale->externalID(), std::optional<std::string>("GW-000101"));
    auto stored = trovix::TVXDatabase::getTransactionWithId(sale->internalID().value_or(""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->externalID(), std::optional<std::string>("GW-000101"));

    EXPECT_FALSE(lines->lines().empty());
    expectNoSecretsLogged({kTerminalKey, SimulatedEmvSale::Card{}.panHex, sent[0].body, readerText,
                           SimulatedGateway::chainOf("payment/sale", sent[0].body).value_or(""),
                           body["hash"].value("digest", "")});
}

// A declined sale: the transaction is DECLINED, the reader gets an empty result and declines, the completion FAILED
// once with the decline's message.
TEST_F(GandrelSaleEndToEndTest, EmvSale_GatewayDeclines_DeclinedAndFailedOnce) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("D", "GW-000102", "0.00"));
    sell();

    ASSERT_EQ(sales().size(), 1u);
    EXPECT_EQ(sale->currentStatus(), TVXTransactionStatus::DECLINED);
    EXPECT_EQ(onlineResults(), std::vector<std::string>{"DF3B00"});
    EXPECT_TRUE(reader->scriptDone());  // the reader's decline went out
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::FAILED);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->code(), 0);
    EXPECT_TRUE(completions[0].error->message() && !completions[0].error->message()->empty());
}

// Bad gateway replies: a reply past the time limit, an HTML 503, garbage. The sale goes once, the reader gets an
// empty online result, the completion comes once, FAILED.
TEST_F(GandrelSaleEndToEndTest, EmvSale_BadGatewayReply_SentOnceEmptyResultFailedOnce) {
    struct Case {
        const char* name;
        SimulatedGateway::Reply reply;
    };
    const Case cases[] = {
        {"late", SimulatedGateway::Reply::sale("A", "GW-LATE", "10.00").after(800ms)},
        {"html 503", SimulatedGateway::Reply::bytes("<html><body>Service Unavailable</body></html>", 503)},
        {"garbage", SimulatedGateway::Reply::bytes(std::string("\x01\xff{\"code\":", 10), 200, "application/json")},
    };
    trovix::RestConnector::setRequestTimeout(300ms);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) SimulatedEmvSale::script(*reader);
        first = false;
        const auto before = sales().size();
        const auto resultsBefore = onlineResults().size();
        completions.clear();
        gateway->onRequest("payment/sale", c.reply);
        sell();
        EXPECT_EQ(sales().size(), before + 1);
        const auto results = onlineResults();
        ASSERT_EQ(results.size(), resultsBefore + 1);
        EXPECT_EQ(results.back(), "DF3B00");
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].status, TVXTransactionStatus::FAILED);
        EXPECT_TRUE(completions[0].error);
        scheduler->runFor(5s);
        EXPECT_EQ(completions.size(), 1u);
    }
    trovix::RestConnector::setRequestTimeout(30s);
}

// The reader drops its link while the gateway handles the sale: the run ends once, as "Card reader not
// connected"; the gateway's late approval sends nothing to the reader and no second ending.
TEST_F(GandrelSaleEndToEndTest, EmvSale_DisconnectWhileGatewayHandlesSale_EndsOnceNotConnected) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-000103", "10.00"));
    startSale();
    runUntil([&] { return sale->onlineTransactionEmvPayload().has_value(); });
    ASSERT_TRUE(sales().empty());  // the sale is on its way to the gateway
    reader->device()->disconnect();
    scheduler->runFor(10s);
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_TRUE(onlineResults().empty());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::FAILED);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->message(), std::optional<std::string>("Card reader not connected"));
    EXPECT_FALSE(trovix::TVXCardReaderController::sharedController()->isReaderRunOpen());
}

// A second execute while a sale runs, before and after the gateway approved it: refused at once with the busy
// error; no second start command reaches the reader; the first sale ends once, APPROVED.
TEST_F(GandrelSaleEndToEndTest, EmvSale_SecondExecuteWhileRunning_RefusedFirstApprovedOnce) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-000104", "10.00"));
    startSale();
    scheduler->runFor(300ms);
    auto other = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    other->setTotalAmount(trovix::TVXAmount::amountWithString("5.00"));
    std::vector<Completion> refused;
    execute(other, refused);
    runUntil([&] { return !onlineResults().empty(); });  // approved at the gateway, the reader not done yet
    ASSERT_TRUE(completions.empty());
    execute(sale, refused);
    scheduler->runFor(10s);
    ASSERT_EQ(refused.size(), 2u);
    for (const auto& r : refused) {
        EXPECT_EQ(r.status, TVXTransactionStatus::FAILED);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->message(), std::optional<std::string>("Card reader busy"));
    }
    EXPECT_EQ(startCommands(), 1u);
    EXPECT_EQ(sales().size(), 1u);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::APPROVED);
    EXPECT_TRUE(reader->scriptDone());
}

}  // namespace
