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
#include "CxxHeapCounter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

#include <sys/stat.h>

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
        SimulatedEmvSale::script(*reader, saleCard());
    }
    // The card of the reader's scripted sale.
    virtual SimulatedEmvSale::Card saleCard() const { return {}; }
    void TearDown() override {
        // The reader controller is the process's: the next test finds no reader connected.
        auto readers = trovix::TVXCardReaderController::sharedController();
        if (readers->isReaderConnected()) readers->disconnectReader();
        scheduler->runFor(5s);
        platform::Log::removeDestination(lines);
        trovix::CoreLogger::singleton().sdkMode(0);
        sale.reset();
        scheduler->runFor(5s);
        gateway.reset();
        trovix::RestConnector::install(nullptr);
        trovix::RestConnector::setRequestTimeout(30s);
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
    // Posts `act` to the main queue when the gateway gets a request of `path`,
    // before it answers: the act comes in while the gateway handles it.
    void actWhileGatewayHandles(const std::string& path, std::function<void()> act) {
        gateway->onArrival(path, [this, act = std::move(act)](const SimulatedGateway::Request&) {
            scheduler->mainQueue().post(act);
        });
    }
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
    std::vector<SimulatedGateway::Request> sales() const { return received("payment/sale"); }
    // The requests the gateway received on `path` (or below it, for a path ending in "/").
    std::vector<SimulatedGateway::Request> received(const std::string& path) const {
        std::vector<SimulatedGateway::Request> out;
        for (const auto& r : gateway->requests())
            if (r.path == path || (path.back() == '/' && r.path.rfind(path, 0) == 0)) out.push_back(r);
        return out;
    }
    std::size_t lookUps() const { return received("reporting/list/").size(); }
    std::size_t reversals() const { return received("payment/reversal").size(); }
    // The store's row of `t`.
    static std::shared_ptr<trovix::TVXTransaction> row(const std::shared_ptr<trovix::TVXTransaction>& t) {
        return t && t->internalID() ? trovix::TVXDatabase::getTransactionWithId(*t->internalID()) : nullptr;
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

// A long run of sales in one process: after the first sales, the heap the SDK's objects hold through operator new
// does not grow per sale. The C libraries' blocks (SQLite's page cache, which grows with the file up to its fixed
// size, libcurl's, OpenSSL's) and the allocator's per-thread caches are not in that figure; the simulated peers keep
// only their last records. The sanitizers replace operator new, so the figure is not read there.
TEST_F(GandrelSaleEndToEndTest, ManySales_AfterTheFirst_SdkHeapFlat) {
    if (!endtoendtest::cxxHeapCounted()) GTEST_SKIP() << "the sanitizers replace the operator new this test counts";
    platform::Log::removeDestination(lines);
    trovix::CoreLogger::singleton().sdkMode(0);
    reader->setRecordLimit(64);
    gateway->setRecordLimit(16);
    // The heap is read after the warm-up and after each of two windows of
    // sales. What fills once (date and text caches, pooled connections, the
    // peers' last records) lands in the first window; what the SDK keeps of
    // every sale shows in both, so the second window is the one judged.
    constexpr int kWarmUp = 10, kWindow = 100;
    const long long sqliteAtStart = sqlite3_memory_used();  // stores of earlier tests in this process count apart
    long long heapAt[3] = {};
    for (int i = 0; i <= kWarmUp + 2 * kWindow; ++i) {
        if (i >= kWarmUp && (i - kWarmUp) % kWindow == 0) {
            const int mark = (i - kWarmUp) / kWindow;
            heapAt[mark] = endtoendtest::cxxHeapBytes();
            if (mark == 2) break;
        }
        if (i) SimulatedEmvSale::script(*reader, saleCard());
        gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-" + std::to_string(200000 + i), "10.00"));
        completions.clear();
        sell();
        ASSERT_EQ(completions.size(), 1u) << i;
        ASSERT_EQ(completions[0].status, TVXTransactionStatus::APPROVED) << i;
        sale.reset();
        scheduler->runFor(2s);
    }
    auto perSale = [&](int from) { return double(heapAt[from + 1] - heapAt[from]) / kWindow; };
    std::printf("operator new heap per sale: first window %.0f B, second window %.0f B\n", perSale(0), perSale(1));
    // A leak of 1 kB a sale shows as 1 kB in the second window. What it
    // holds now, under 100 bytes a sale, is the loopback gateway's set of the
    // client connections it served.
    EXPECT_LT(perSale(1), 256.0) << "the SDK keeps something of every sale";
    EXPECT_LT(sqlite3_memory_used() - sqliteAtStart, 4LL << 20) << "the store's cache is bounded";
}

// With the gateway SDK's debug mode on from a fresh data folder, every debug line of a sale is kept in the debug
// log file too, from the first on.
TEST_F(GandrelSaleEndToEndTest, EmvSale_DebugModeOn_EveryDebugLineInTheFile) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-000102", "10.00"));
    sell();
    ASSERT_EQ(completions.size(), 1u);
    std::vector<std::string> debugLines;
    for (const auto& message : lines->messages())
        if (message.function.find("CoreLogger") != std::string::npos) debugLines.push_back(message.message);
    ASSERT_FALSE(debugLines.empty());
    const std::string folder = *platform::AppDirectories::documentsDirectory();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is private";
    const std::string file = folder + "/log_file.txt";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& line : debugLines) EXPECT_NE(kept.find(line), std::string::npos) << line;
}

// A declined sale: the transaction is DECLINED, the reader gets an empty result and declines, the completion
// DECLINED once, with no error.
TEST_F(GandrelSaleEndToEndTest, EmvSale_GatewayDeclines_DeclinedOnce) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("D", "GW-000102", "0.00"));
    sell();

    ASSERT_EQ(sales().size(), 1u);
    EXPECT_EQ(sale->currentStatus(), TVXTransactionStatus::DECLINED);
    EXPECT_EQ(onlineResults(), std::vector<std::string>{"DF3B00"});
    EXPECT_TRUE(reader->scriptDone());  // the reader's decline went out
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::DECLINED);
    EXPECT_EQ(completions[0].error, nullptr);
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
        ASSERT_TRUE(completions[0].error);
        // The late reply's sale went out and no answer came: its outcome is unknown, not a decline.
        if (std::string(c.name) == "late") {
            EXPECT_EQ(completions[0].error->code(), 11027);
        }
        scheduler->runFor(5s);
        EXPECT_EQ(completions.size(), 1u);
    }
}

// The reader drops its link while the gateway handles the sale: the run ends once, FAILED for the lost reader;
// the gateway's approval, whether it comes before or after the ending, sends nothing to the reader and is
// reversed once.
TEST_F(GandrelSaleEndToEndTest, EmvSale_DisconnectWhileGatewayHandlesSale_EndsOnceApprovalReversed) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-000103", "10.00"));
    gateway->onRequest("payment/reversal", SimulatedGateway::Reply::reversal("A", "GW-REV-103"));
    // The link drops while the gateway holds the sale's request.
    actWhileGatewayHandles("payment/sale", [this] { reader->device()->disconnect(); });
    startSale();
    scheduler->runFor(10s);
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_TRUE(onlineResults().empty());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::FAILED);
    ASSERT_TRUE(completions[0].error);
    const auto& error = *completions[0].error;
    const bool reversedFirst = error.code() == 11028;
    EXPECT_TRUE(reversedFirst || error.message() == std::optional<std::string>("Card reader not connected"))
        << error.code();
    if (reversedFirst) {
        EXPECT_EQ(error.detail().value_or("").rfind("Card reader not connected.", 0), 0u);
    }
    EXPECT_EQ(reversals(), 1u);
    ASSERT_TRUE(row(sale));
    EXPECT_EQ(row(sale)->currentStatus(), TVXTransactionStatus::REVERSED);
    EXPECT_EQ(row(sale)->reversalID(), std::optional<std::string>("GW-REV-103"));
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


// ---- How each gateway path ends: the app's one ending, the store's row, what the gateway received.

struct OutcomeCase {
    const char* name;
    // Scripts the gateway (and the link) for the path.
    std::function<void(GandrelSaleEndToEndTest&)> arrange;
    SimulatedEmvSale::Card card;
    bool disconnectAfterOnlineResult = false;
    TVXTransactionStatus status;  // the app's ending
    std::int64_t code;            // 0: no error
    std::string message;          // the error's message, when it has one
    TVXTransactionStatus stored;  // the store's row
    std::size_t sales, lookUps, reversals;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

SimulatedEmvSale::Card cardEnding(const std::string& resultAfterApproval) {
    SimulatedEmvSale::Card card;
    card.resultAfterApprovalHex = resultAfterApproval;
    return card;
}

class GandrelSaleOutcomeTest : public GandrelSaleEndToEndTest, public ::testing::WithParamInterface<OutcomeCase> {
protected:
    SimulatedEmvSale::Card saleCard() const override { return GetParam().card; }

public:
    SimulatedGateway& gatewayOf() { return *gateway; }
    // A client that trusts another CA only: the gateway's certificate fails.
    void trustAnotherAuthority() {
        platform::CurlHttpClient::Settings settings;
        SimulatedGateway::Options other;
        otherGateway = std::make_unique<SimulatedGateway>(other);
        settings.trustedCertificates = otherGateway->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
    }
    std::unique_ptr<SimulatedGateway> otherGateway;
};

constexpr const char* kHostOrder = "HOST-ORDER-0001";
// The gateway SDK's errors reach the app under one code; their messages tell them apart.
constexpr std::int64_t kCoreError = 998483;

TEST_P(GandrelSaleOutcomeTest, Sale_GatewayPath_OneEndingRowAndRequests) {
    const OutcomeCase& c = GetParam();
    c.arrange(*this);
    startSale();
    if (std::string(c.name).find("late") != std::string::npos) sale->setOrderId(std::string(kHostOrder));
    if (c.disconnectAfterOnlineResult) {
        runUntil([&] { return !onlineResults().empty(); });
        reader->device()->disconnect();
    }
    scheduler->runFor(10s);
    scheduler->runFor(5s);  // settlement, and anything late

    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, c.status);
    if (c.code == 0) {
        EXPECT_EQ(completions[0].error, nullptr);
    } else {
        ASSERT_TRUE(completions[0].error);
        EXPECT_EQ(completions[0].error->code(), c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(completions[0].error->message(), std::optional<std::string>(c.message));
        }
        // Never the issuer's decline for a failure.
        EXPECT_NE(completions[0].error->message(), std::optional<std::string>("Declined"));
    }
    auto stored = row(sale);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentStatus(), c.stored);
    EXPECT_EQ(stored->orderId().value_or("").empty(), false);
    if (c.stored == TVXTransactionStatus::FAILED) {
        EXPECT_TRUE(stored->responseText());
    }
    if (c.stored == TVXTransactionStatus::REVERSED) {
        EXPECT_EQ(stored->reversalID(), std::optional<std::string>("GW-REV-1"));
    }

    EXPECT_EQ(sales().size(), c.sales);
    EXPECT_EQ(lookUps(), c.lookUps);
    EXPECT_EQ(reversals(), c.reversals);
    if (c.sales == 1) {  // the sale went under the row's reference
        const auto body = nlohmann::json::parse(sales()[0].body, nullptr, false);
        EXPECT_EQ(body.value("orderId", ""), stored->orderId().value_or("?"));
    }
    if (c.reversals == 1) {
        const auto body = nlohmann::json::parse(received("payment/reversal")[0].body, nullptr, false);
        EXPECT_EQ(body.value("uniqueRef", ""), "GW-1");
        EXPECT_EQ(received("payment/reversal")[0].digestMatched, std::optional<bool>(true));
    }
    EXPECT_FALSE(trovix::TVXCardReaderController::sharedController()->isReaderRunOpen());
}

using G = GandrelSaleEndToEndTest;
const auto kApproves = SimulatedGateway::Reply::sale("A", "GW-1", "10.00");

void approveAndReverse(G& t) {
    static_cast<GandrelSaleOutcomeTest&>(t).gatewayOf().onRequest("payment/sale", kApproves);
    static_cast<GandrelSaleOutcomeTest&>(t).gatewayOf().onRequest("payment/reversal",
                                                                  SimulatedGateway::Reply::reversal("A", "GW-REV-1"));
}
void replySale(G& t, SimulatedGateway::Reply reply, std::optional<SimulatedGateway::Reply> list = std::nullopt) {
    auto& gateway = static_cast<GandrelSaleOutcomeTest&>(t).gatewayOf();
    gateway.onRequest("payment/sale", std::move(reply));
    gateway.onRequest("payment/reversal", SimulatedGateway::Reply::reversal("A", "GW-REV-1"));
    if (list) gateway.onRequest("reporting/list/4321", *list);
}

const OutcomeCase kOutcomeCases[] = {
    {"decline", [](G& t) { replySale(t, SimulatedGateway::Reply::sale("D", "GW-1", "0.00")); }, {}, false,
     TVXTransactionStatus::DECLINED, 0, "", TVXTransactionStatus::DECLINED, 1, 0, 0},
    {"html_503",
     [](G& t) { replySale(t, SimulatedGateway::Reply::bytes("<html>Service Unavailable</html>", 503)); }, {}, false,
     TVXTransactionStatus::FAILED, kCoreError, "Server error", TVXTransactionStatus::FAILED, 1, 0, 0},
    {"garbage",
     [](G& t) { replySale(t, SimulatedGateway::Reply::bytes("\x01\xff{\"code\":", 200, "application/json")); }, {},
     false, TVXTransactionStatus::FAILED, kCoreError, "Connection error", TVXTransactionStatus::FAILED, 1, 0, 0},
    {"cut_body", [](G& t) { replySale(t, SimulatedGateway::Reply::dropped(), SimulatedGateway::Reply::listOf({})); },
     {}, false, TVXTransactionStatus::FAILED, 11027, "Sale outcome unknown", TVXTransactionStatus::PENDING, 1, 1, 0},
    {"tls_other_ca",
     [](G& t) {
         replySale(t, kApproves);
         static_cast<GandrelSaleOutcomeTest&>(t).trustAnotherAuthority();
     },
     {}, false, TVXTransactionStatus::FAILED, kCoreError, "Connection error", TVXTransactionStatus::FAILED, 0, 0, 0},
    {"refused",
     [](G& t) {
         replySale(t, kApproves);
         static_cast<GandrelSaleOutcomeTest&>(t).gatewayOf().stop();
     },
     {}, false, TVXTransactionStatus::FAILED, kCoreError, "Network error", TVXTransactionStatus::FAILED, 0, 0, 0},
    {"timeout_no_reply",
     [](G& t) {
         trovix::RestConnector::setRequestTimeout(300ms);
         replySale(t, kApproves.after(3s), SimulatedGateway::Reply::listOf({}).after(3s));
     },
     {}, false, TVXTransactionStatus::FAILED, 11027, "Sale outcome unknown", TVXTransactionStatus::PENDING, 1, 1, 0},
    {"timeout_late_approval",
     [](G& t) {
         trovix::RestConnector::setRequestTimeout(300ms);
         replySale(t, kApproves.after(800ms), SimulatedGateway::Reply::listOf({{"GW-1", kHostOrder, 10.0}}));
     },
     {}, false, TVXTransactionStatus::FAILED, 11027, "Sale outcome unknown", TVXTransactionStatus::REVERSED, 1, 1, 1},
    {"card_removed_after_approval", approveAndReverse, cardEnding("0F"), false, TVXTransactionStatus::FAILED, 11028,
     "Sale not completed, approval reversed", TVXTransactionStatus::REVERSED, 1, 0, 1},
    {"disconnect_after_approval", approveAndReverse, cardEnding(""), true, TVXTransactionStatus::FAILED, 11028,
     "Sale not completed, approval reversed", TVXTransactionStatus::REVERSED, 1, 0, 1},
    {"reader_declines_online_result", approveAndReverse, cardEnding("02"), false, TVXTransactionStatus::FAILED, 11028,
     "Sale not completed, approval reversed", TVXTransactionStatus::REVERSED, 1, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Paths, GandrelSaleOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// ---- Settlement of sales whose outcome is unknown.

class GandrelSettlementTest : public GandrelSaleEndToEndTest {
protected:
    // A sale a former run of the process sent and never heard of: PENDING in the store, 10.00 under `order`.
    std::shared_ptr<trovix::TVXTransaction> pendingRow(const std::string& order) {
        auto t = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
        t->setCurrency("USD");
        t->setTotalAmount(trovix::TVXAmount::amountWithString("10.00"));
        t->setOrderId(order);
        t->setCurrentStatus(TVXTransactionStatus::PENDING);
        t->persist();
        return t;
    }
    // The process starts again: a new terminal set-up, authenticated.
    void restart() {
        terminal = std::make_shared<trovix::TVXGandrelTerminal>(std::string("4321"), std::string(kTerminalKey),
                                                                gateway->baseURL());
        trovix::Trovix::initializeWithTerminal(terminal);
    }
    void authenticate() {
        terminal->authenticate([](bool, std::shared_ptr<trovix::TVXMeaningfulError>) {});
    }
};

// A restarted process finds the pending row at authenticate, the gateway holds an approved sale for it: one
// look-up, one reversal, the row REVERSED.
TEST_F(GandrelSettlementTest, PendingRowAfterRestart_Authenticate_LookedUpAndReversedOnce) {
    auto pending = pendingRow("RESTART-ORDER-1");
    gateway->onRequest("reporting/list/4321", SimulatedGateway::Reply::listOf({{"GW-1", "RESTART-ORDER-1", 10.0}}));
    gateway->onRequest("payment/reversal", SimulatedGateway::Reply::reversal("A", "GW-REV-1"));
    restart();
    authenticate();
    scheduler->runFor(5s);
    EXPECT_EQ(lookUps(), 1u);
    ASSERT_EQ(reversals(), 1u);
    EXPECT_EQ(nlohmann::json::parse(received("payment/reversal")[0].body).value("uniqueRef", ""), "GW-1");
    auto stored = row(pending);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentStatus(), TVXTransactionStatus::REVERSED);
    EXPECT_EQ(stored->reversalID(), std::optional<std::string>("GW-REV-1"));
    // Settled once: a later authenticate asks nothing more.
    authenticate();
    scheduler->runFor(5s);
    EXPECT_EQ(lookUps(), 1u);
    EXPECT_EQ(reversals(), 1u);
}

// An authenticate and a sale together: one settlement (one look-up, one reversal), then the sale goes once.
TEST_F(GandrelSettlementTest, AuthenticateAndSaleTogether_OneLookUpOneReversalThenTheSale) {
    auto pending = pendingRow("TOGETHER-ORDER-1");
    gateway->onRequest("reporting/list/4321", SimulatedGateway::Reply::listOf({{"GW-1", "TOGETHER-ORDER-1", 10.0}}));
    gateway->onRequest("payment/reversal", SimulatedGateway::Reply::reversal("A", "GW-REV-1"));
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-2", "10.00"));
    restart();
    authenticate();
    sell();
    scheduler->runFor(5s);
    EXPECT_EQ(lookUps(), 1u);
    EXPECT_EQ(reversals(), 1u);
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(row(pending)->currentStatus(), TVXTransactionStatus::REVERSED);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, TVXTransactionStatus::APPROVED);
    // The reversal went before the new sale.
    const auto all = gateway->requests();
    std::size_t reversalAt = 0, saleAt = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].path == "payment/reversal") reversalAt = i;
        if (all[i].path == "payment/sale") saleAt = i;
    }
    EXPECT_LT(reversalAt, saleAt);
}

// Look-ups that do not name one sale of the row's amount: the row stays pending with an error line, nothing is
// reversed; a declined sale is stored DECLINED.
TEST_F(GandrelSettlementTest, LookUpReplies_AmbiguousOrDeclined_PendingOrDeclinedNothingReversed) {
    struct Case {
        const char* name;
        std::vector<SimulatedGateway::Reply::Listed> listed;
        TVXTransactionStatus stored;
    };
    const Case cases[] = {
        {"several", {{"GW-1", "ORDER-A", 10.0}, {"GW-2", "ORDER-A", 10.0}}, TVXTransactionStatus::PENDING},
        {"none", {}, TVXTransactionStatus::PENDING},
        {"another amount", {{"GW-1", "ORDER-A", 12.5}}, TVXTransactionStatus::PENDING},
        {"declined", {{"GW-1", "ORDER-A", 10.0, "DECLINED"}}, TVXTransactionStatus::DECLINED},
    };
    gateway->onRequest("payment/reversal", SimulatedGateway::Reply::reversal("A", "GW-REV-1"));
    for (const Case& c : cases) gateway->onRequest("reporting/list/4321", SimulatedGateway::Reply::listOf(c.listed));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lookUpsBefore = lookUps();
        auto pending = pendingRow("ORDER-A");
        const auto errorsBefore = lines->lines().size();
        restart();
        authenticate();
        scheduler->runFor(5s);
        EXPECT_EQ(lookUps(), lookUpsBefore + 1);
        EXPECT_EQ(reversals(), 0u);
        EXPECT_EQ(row(pending)->currentStatus(), c.stored);
        if (c.stored == TVXTransactionStatus::PENDING) {
            bool logged = false;
            const auto all = lines->lines();
            for (std::size_t i = errorsBefore; i < all.size(); ++i)
                logged = logged || all[i].find("stays pending") != std::string::npos;
            EXPECT_TRUE(logged);
        }
        // This case's row is out of the way of the next case.
        pending->setCurrentStatus(TVXTransactionStatus::FAILED);
        pending->persist();
    }
}

// ---- A host cancel at each step of a sale.

enum class CancelAt { WaitingForCard, AtGatewayApproving, AtGatewayDeclining, AfterApproval };

class GandrelSaleCancelTest : public GandrelSaleEndToEndTest, public ::testing::WithParamInterface<CancelAt> {};

// One ending each; the row never says APPROVED with a pending cancel; an approval the cancel overtook is reversed
// once; an approved sale is not cancelled (a void is).
TEST_P(GandrelSaleCancelTest, Cancel_AtStep_OneEndingRowAndRequests) {
    const CancelAt at = GetParam();
    const bool approves = at != CancelAt::AtGatewayDeclining;
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale(approves ? "A" : "D", "GW-1", "10.00").after(300ms));
    gateway->onRequest("payment/reversal", SimulatedGateway::Reply::reversal("A", "GW-REV-1"));
    const bool atGateway = at == CancelAt::AtGatewayApproving || at == CancelAt::AtGatewayDeclining;
    if (atGateway) actWhileGatewayHandles("payment/sale", [this] { sale->cancel(); });
    startSale();
    switch (at) {
    case CancelAt::WaitingForCard: scheduler->runFor(100ms); break;
    case CancelAt::AtGatewayApproving:
    case CancelAt::AtGatewayDeclining: break;  // the cancel comes in while the gateway holds the sale's request
    case CancelAt::AfterApproval: runUntil([&] { return !completions.empty(); }); break;
    }
    if (!atGateway) sale->cancel();
    scheduler->runFor(10s);
    scheduler->runFor(5s);

    ASSERT_EQ(completions.size(), 1u);
    const auto& ending = completions[0];
    auto stored = row(sale);
    switch (at) {
    case CancelAt::WaitingForCard:  // the reader's answer to the cancel ends it
        EXPECT_EQ(ending.status, TVXTransactionStatus::FAILED);
        EXPECT_TRUE(ending.error);
        EXPECT_TRUE(sales().empty());
        break;
    case CancelAt::AtGatewayApproving:
    case CancelAt::AtGatewayDeclining:
        // The gateway had the sale: an approval is reversed (11028, REVERSED), a decline ends cancelled
        // (DECLINED).
        EXPECT_EQ(ending.status, TVXTransactionStatus::FAILED);
        ASSERT_TRUE(ending.error);
        ASSERT_TRUE(stored);
        ASSERT_EQ(sales().size(), 1u);
        if (approves) {
            EXPECT_EQ(ending.error->code(), 11028);
            EXPECT_EQ(stored->currentStatus(), TVXTransactionStatus::REVERSED);
        } else {
            EXPECT_EQ(ending.error->title(), std::optional<std::string>("CANCELED"));
            EXPECT_EQ(stored->currentStatus(), TVXTransactionStatus::DECLINED);
        }
        EXPECT_EQ(reversals(), approves ? 1u : 0u);
        break;
    case CancelAt::AfterApproval:
        EXPECT_EQ(ending.status, TVXTransactionStatus::APPROVED);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->currentStatus(), TVXTransactionStatus::APPROVED);
        EXPECT_NE(stored->pendingStatus(), TVXTransactionStatus::CANCELLED);
        EXPECT_FALSE(sale->isCancelled());
        EXPECT_EQ(reversals(), 0u);
        break;
    }
    if (at == CancelAt::AfterApproval) {
        EXPECT_EQ(sales().size(), 1u);
    }
    if (stored && stored->currentStatus() == TVXTransactionStatus::APPROVED) {
        EXPECT_NE(stored->pendingStatus(), TVXTransactionStatus::CANCELLED);
    }
    EXPECT_FALSE(trovix::TVXCardReaderController::sharedController()->isReaderRunOpen());
}

INSTANTIATE_TEST_SUITE_P(Steps, GandrelSaleCancelTest,
                         ::testing::Values(CancelAt::WaitingForCard, CancelAt::AtGatewayApproving,
                                           CancelAt::AtGatewayDeclining, CancelAt::AfterApproval),
                         [](const ::testing::TestParamInfo<CancelAt>& info) {
                             switch (info.param) {
                             case CancelAt::WaitingForCard: return std::string("WaitingForCard");
                             case CancelAt::AtGatewayApproving: return std::string("AtGatewayApproving");
                             case CancelAt::AtGatewayDeclining: return std::string("AtGatewayDeclining");
                             case CancelAt::AfterApproval: return std::string("AfterApproval");
                             }
                             return std::string("?");
                         });

// ---- A chip refund through the reader: the gateway's outcome, once.

TEST_F(GandrelSaleEndToEndTest, ChipRefund_ThroughReader_GatewaysOutcomeOnce) {
    for (const bool approves : {true, false}) {
        SCOPED_TRACE(approves ? "approved" : "declined");
        if (!approves) SimulatedEmvSale::script(*reader);
        completions.clear();
        gateway->onRequest("payment/refund", SimulatedGateway::Reply::refund(approves ? "A" : "D", "RF-1", "10.00"));
        auto refund = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::REFUND);
        refund->setCurrency("USD");
        refund->setTotalAmount(trovix::TVXAmount::amountWithString("10.00"));
        execute(refund, completions);
        scheduler->runFor(10s);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].status, approves ? TVXTransactionStatus::APPROVED : TVXTransactionStatus::DECLINED);
        EXPECT_EQ(completions[0].error, nullptr);
        const auto sent = received("payment/refund");
        EXPECT_EQ(sent.size(), approves ? 1u : 2u);
        // The card goes as the reader read it: its enciphered track 2
        // equivalent data under the online request's key serial number.
        ASSERT_FALSE(sent.empty());
        const auto track = nlohmann::json::parse(sent.back().body)["refundMethod"]["unreferenced"]["track2"];
        const SimulatedEmvSale::Card card;
        EXPECT_EQ(track.value("encryptedData", ""), card.encTrack2EqHex);
        EXPECT_EQ(track.value("ksn", ""), card.onlineKsnHex);
        EXPECT_EQ(track.value("cardType", ""), "VISA");
        EXPECT_EQ(reversals(), 0u);
        EXPECT_FALSE(trovix::TVXCardReaderController::sharedController()->isReaderRunOpen());
    }
}

}  // namespace
