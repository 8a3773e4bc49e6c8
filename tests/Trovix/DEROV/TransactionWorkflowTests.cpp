// The reader transaction workflow end to end: the card-reader controller
// connects a simulated reader behind the fake central, the workflow runs a
// sale over the facade and the whole driver stack in virtual time, the
// endpoint is a test double answered on the main queue. Endings and faults
// that the reader scripts cannot reach directly are delivered on the bus.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/Decimal.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Resources/PropertyList.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedEmvSale.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/CoreTestDoubles.h"
#include "Trovix/Core/Events/TVXDEROVEventListener.h"
#include "Trovix/Core/Events/TVXDEROVReaderConnectionEventDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"
#include "Trovix/Core/Reader/CardReaderTestSupport.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/MethodNotImplementedException.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"
#include "Trovix/Trovix.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

namespace {

using emvtest::tlv;
using emvtest::operator+;
using emvtest::hexOf;

using namespace std::chrono_literals;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using simulators::SimulatedDeviceInformation;
using simulators::SimulatedEmvSale;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;
using trovix::TVXCardReaderController;
using trovix::TVXDEROVTransactionWorkflow;
using trovix::TVXEmvTransaction;
using trovix::TVXMeaningfulError;
using trovix::TVXMeaningfulMessage;
using trovix_test::ApprovingOnCodeResponse;
using trovix_test::FakeEndpoint;

// A sale whose edition makes a VOID carrying `reversalExternalID`, or none at all.
class ReversibleSale : public TVXEmvTransaction {
public:
    struct Reversal : TVXEmvTransaction {
        int* runs = nullptr;
        bool approves = false;
        void execute(trovix::TVXTransactionResultHandler handler) override {
            ++*runs;
            if (!handler) return;
            if (approves) handler(trovix::TVXTransactionStatus::APPROVED, nullptr);
            else handler(trovix::TVXTransactionStatus::DECLINED, trovix::TVXErrorHandlerService::validationFailedError());
        }
    };
    explicit ReversibleSale(trovix::TVXTransactionType type = trovix::TVXTransactionType::SALE)
        : TVXEmvTransaction(type) {}
    std::shared_ptr<TVXTransaction> createReversal() override {
        if (!offersReversal) return TVXEmvTransaction::createReversal();
        auto r = std::make_shared<Reversal>();
        r->runs = &reversalRuns;
        r->approves = reversalApproves;
        r->setExternalID(reversalExternalID);
        return r;
    }
    int cancels = 0;
    void cancel() override {
        ++cancels;
        TVXEmvTransaction::cancel();
    }
    bool offersReversal = true;
    std::optional<std::string> reversalExternalID = std::string("EXT-1");
    int reversalRuns = 0;
    bool reversalApproves = false;
};

class TransactionWorkflowTest : public emvtest::LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        // The host app's bundle with its ISO 4217 rows (data: ISO 4217 list one, EUR and USD rows).
        platform::PropertyList::writeFile(
            bundleDir.path("CurrencyCodes.plist"),
            Value(Array{Value(Dictionary{{"Ccy", "EUR"}, {"CcyNbr", "978"}}),
                        Value(Dictionary{{"Ccy", "USD"}, {"CcyNbr", "840"}})}));
        platform::Bundle::setMainBundleDirectory(bundleDir.path());

        endpoint = std::make_shared<FakeEndpoint>();
        trovix::Trovix::initializeWithTerminal(std::make_shared<trovix::TrovixTerminal>(endpoint));
        readerController = trovix_test::cardReaderControllerOnTop();
        reader = readerAnsweringInit(platform::bytesFromHex("D30430353030"));
        SimulatedDeviceInformation::script(*reader, SimulatedDeviceInformation::tagsForModel("ZRC20"));
        readerController->connectBluetoothReader(nullptr);
        scheduler->runFor(5s);
        ASSERT_TRUE(readerController->isReaderConnected());
        readerController->connectedReader()->setSelectedCardInterface(trovix::TVXCardReaderInterface::SwipeOrInsertOrTap);
        // The reader takes the host's answers and cancels whenever no script says otherwise.
        for (const auto& [command, answer] : std::vector<std::pair<const char*, const char*>>{
                 {"820C", "020D"}, {"822A", "022B"}, {"8218", "0219"}, {"8010", "0011"}})
            reader->always(command).answer(answer, 0x00, {});

        sale = std::make_shared<ReversibleSale>();
        sale->setCurrency("EUR");
        sale->setTotalAmount(std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("12.50")));
        workflow = std::make_shared<TVXDEROVTransactionWorkflow>(sale);
        sale->setTransactionWorkflow(workflow);
    }
    void TearDown() override {
        // The test plays the edition: it drops the workflow once the run is over.
        if (sale) sale->setTransactionWorkflow(nullptr);
        if (endpoint) endpoint->submissions.clear();  // their completions hold the workflow
        platform::Bundle::setMainBundleDirectory("");
        if (readerController && readerController->isReaderConnected()) readerController->disconnectReader();
        LinkFixture::TearDown();
        trovix_test::resetCardReaderController();
    }

    void run() {
        workflow->execute(
            [this](bool ok, std::shared_ptr<TVXMeaningfulMessage> record) { results.push_back({ok, record}); },
            [this](std::shared_ptr<TVXMeaningfulMessage> m) { events.push_back(m); });
    }
    // Starts the run with the reader taking the start command. Its first
    // request (the terminal time, which the workflow leaves alone) ends the
    // controller's wait for the card, so that the steps a test plays on the
    // bus find the controller free as they would after the reader's own
    // messages (the reader takes the host's answers, SetUp).
    void start() {
        reader->onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("0110", 0x00, {});
        run();
        scheduler->runFor(500ms);
    }
    // The data of the payload commands with this ID the reader took, as hex.
    std::vector<std::string> taken(const std::string& id) const {
        return emvtest::takenPayloads(*reader, id);
    }
    // Answers the oldest open submission on the main queue.
    void answerSubmission(std::shared_ptr<trovix::TVXGatewayResponse> response,
                          std::shared_ptr<TVXMeaningfulError> error = nullptr) {
        ASSERT_FALSE(endpoint->submissions.empty());
        auto handler = endpoint->submissions.front().handler;
        scheduler->mainQueue().post([handler, response, error] { handler(response, error); });
        scheduler->runFor(500ms);
    }
    int workflowListeners() const {
        int n = 0;
        for (const auto& l : readerController->eventDispatch()->getSubscribers())
            if (!dynamic_cast<const trovix::TVXDEROVReaderConnectionEventDelegate*>(l.get())) ++n;
        return n;
    }
    std::shared_ptr<trovix::DEROVDeviceEventDispatch> bus() const { return readerController->eventDispatch(); }

    struct Result {
        bool ok;
        std::shared_ptr<TVXMeaningfulMessage> record;
    };
    testsupport::TempDirectory bundleDir{"workflow-bundle"};
    std::shared_ptr<FakeEndpoint> endpoint;
    std::shared_ptr<TVXCardReaderController> readerController;
    std::shared_ptr<SimulatedPayloadReader> reader;
    std::shared_ptr<ReversibleSale> sale;
    std::shared_ptr<TVXDEROVTransactionWorkflow> workflow;
    std::vector<Result> results;
    std::vector<std::shared_ptr<TVXMeaningfulMessage>> events;
};

// A 12.50 EUR chip sale on a reader of interface 5, from the start command to the approved result; no card data logged.
TEST_F(TransactionWorkflowTest, EmvSale_ScriptedReaderApproves_ApprovedOnceAndListenersGone) {
    const std::string apps = hexOf("VISA CREDIT") + "00" + hexOf("VISA DEBIT") + "00";
    const std::string online = "9F02060000000012505A0841111111111111119F2701";
    // The batch items beside the batch marker, as the reader sends them.
    const Bytes batchItems = tlv("DF3C", "0102") + tlv("4F", "A0000000031010") + tlv("C3", "FFFF9876543210E00002") +
                             tlv("C5", "11223344");
    reader->onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("0240", 0x00, {});
    reader->onPayload("8206")
        .answer("0207", 0x00, tlv("DE", "00"))
        .answer("023E", 0x00, tlv("DF0E", "07"))
        .answer("020A", 0x00, tlv("DF27", apps));
    reader->onPayload("820C").answer("020D", 0x00, tlv("DE", "00")).answer("0228", 0x00, {});
    reader->onPayload("822A").answer("022B", 0x00, tlv("DE", "00")).answer("0248", 0x00, tlv("DF3B", online));
    reader->onPayload("8218")
        .answer("0219", 0x00, tlv("DE", "00"))
        .answer("0248", 0x00, batchItems)
        .answer("0226", 0x00, tlv("DF2A", "00"));
    std::vector<std::vector<std::string>> offered;
    sale->setOnAccountSelectionRequired([&](std::vector<std::string> names) {
        offered.push_back(names);
        workflow->selectApplication(1);
    });

    // Hears the batch text as the bus delivers it.
    std::vector<std::string> batches;
    auto batchEar = std::make_shared<trovix::TVXDEROVTransactionNotificationEventDelegate>();
    batchEar->attachHandler(trovix::ZAZezovaControllerDelegate::Operation::onReturnBatchData_,
                            [&](trovix::TVXDEROVEventListener&, const Array& a) { batches.push_back(*a[0].ifText()); });
    bus()->addSubscriber(batchEar);

    auto lines = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(lines, platform::LogLevel::All);
    run();
    scheduler->runFor(3s);
    ASSERT_EQ(endpoint->submissions.size(), 1u);
    EXPECT_EQ(sale->onlineTransactionEmvPayload().value_or(""), platform::hexFromBytes(tlv("DF3B", online)));
    auto approved = std::make_shared<ApprovingOnCodeResponse>("A");
    answerSubmission(approved);
    scheduler->runFor(3s);

    EXPECT_TRUE(reader->scriptDone());
    platform::Log::removeDestination(lines);
    // No card number, online or batch data in any log line.
    for (const auto& line : lines->lines())
        for (const std::string& secret : std::vector<std::string>{"4111111111111111", "A0000000031010", online})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // The start frame, in its order.
    const auto startData = taken("8200");
    ASSERT_EQ(startData.size(), 1u);
    std::size_t at = 0;
    for (const std::string item : {"DF60020060", "DF65020060", "DF64020060", "DF61020060", "DF67020060"}) {
        const auto found = startData[0].find(item, at);
        ASSERT_NE(found, std::string::npos) << startData[0] << " lacks " << item;
        at = found;
    }
    for (const std::string item : {"DF200101", "DF0E0107", "DF835601" "00", "9F0206000000001250", "5F2A020978"})
        EXPECT_NE(startData[0].find(item), std::string::npos) << startData[0] << " lacks " << item;
    ASSERT_EQ(taken("8206").size(), 1u);
    EXPECT_NE(taken("8206")[0].find("9F0206000000001250"), std::string::npos);
    EXPECT_EQ(offered, (std::vector<std::vector<std::string>>{{"VISA CREDIT", "VISA DEBIT"}}));
    EXPECT_EQ(taken("822A"), (std::vector<std::string>{"DE0100"}));
    ASSERT_EQ(taken("8218").size(), 1u);
    // The card request reached the host as its prompt.
    bool prompted = false;
    for (const auto& e : events) prompted |= e && e->message() == std::optional<std::string>("SWIPE_OR_INSERT_OR_TAP");
    EXPECT_TRUE(prompted);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].record, nullptr);
    const auto response = sale->terminalResponse();
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->approved());
    EXPECT_EQ(response->status(), std::optional<std::string>("APPROVED"));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(response->batchData(), "9f0607A0000000031010" + batches[0]);
    EXPECT_EQ(response->batchDataKsn(), "FFFF9876543210E00002");
    // The run removed only its own listeners: the test's ear is still there.
    const auto subscribers = bus()->getSubscribers();
    EXPECT_NE(std::find(subscribers.begin(), subscribers.end(), batchEar), subscribers.end());
    bus()->removeSubscriber(batchEar);
    EXPECT_EQ(workflowListeners(), 0);
}

// The simulated reader's whole chip sale: two applications, an online request with 4F, 9F34 and C0; approved after 8A "3030" only.
TEST_F(TransactionWorkflowTest, SimulatedSale_OnlineResult_ApprovedOnlyAfter3030) {
    // The gateway's answer with the EMV data it gives the reader.
    struct ResultResponse : ApprovingOnCodeResponse {
        ResultResponse(std::string code, std::string payload)
            : ApprovingOnCodeResponse(std::move(code)), payload(std::move(payload)) {}
        std::string getEmvPayload() const override { return payload; }
        std::string payload;
    };
    struct Case {
        const char* code;
        std::string payload;
        std::string sent;  // the online result the reader gets
        std::optional<std::string> status;
    };
    const Case cases[] = {
        {"A", "8A023030910A0102030405060708090A", "DF3B108A023030910A0102030405060708090A", "APPROVED"},
        {"A", "8A023035", "DF3B048A023035", "DECLINED"},
        {"D", "8A023030", "DF3B00", "DECLINED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        endpoint->submissions.clear();
        results.clear();
        sale->setTerminalResponse(nullptr);
        SimulatedEmvSale::script(*reader);
        run();
        scheduler->runFor(3s);
        ASSERT_EQ(endpoint->submissions.size(), 1u);
        // Without a chooser the workflow takes the name with the brand word.
        EXPECT_EQ(sale->applications(), (std::vector<std::string>{"LOCAL DEBIT", "VISA CREDIT"}));
        ASSERT_FALSE(taken("820C").empty());
        EXPECT_NE(taken("820C").back().find("01"), std::string::npos);
        const std::string online = sale->onlineTransactionEmvPayload().value_or("");
        for (const std::string item : {"4F07A0000000031010", "9F3403420300", "C00AFFFF9876543210E00003"})
            EXPECT_NE(online.find(item), std::string::npos) << online << " lacks " << item;
        answerSubmission(std::make_shared<ResultResponse>(c.code, c.payload));
        scheduler->runFor(3s);
        EXPECT_TRUE(reader->scriptDone());
        ASSERT_FALSE(taken("8218").empty());
        EXPECT_EQ(taken("8218").back(), c.sent);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(sale->terminalResponse());
        EXPECT_EQ(sale->terminalResponse()->status(), c.status);
        EXPECT_EQ(workflowListeners(), 0);
        scheduler->runFor(5s);
    }
}

// The configuration record: the host bundle's numeric code, the euro glyph, and exactly 13 keys without an amount.
TEST_F(TransactionWorkflowTest, DefaultEMVConfiguration_CurrencyAndAmount_AsRecorded) {
    auto config = workflow->getDefaultEMVConfiguration();
    EXPECT_EQ(config.textOr("currencyCode"), "978");
    const Array* glyphs = config.get("currencyCharacters") ? config.get("currencyCharacters")->ifArray() : nullptr;
    ASSERT_TRUE(glyphs && glyphs->size() == 1);
    EXPECT_EQ((*glyphs)[0].toDouble().value_or(0), 29);
    EXPECT_EQ(config.textOr("amount"), sale->totalAmount()->stringValue());
    EXPECT_EQ(config.unsignedInteger("checkCardMode").valueOr(99), 5u);
    EXPECT_EQ(config.textOr("checkCardTimeout"), "60");

    sale->setTotalAmount(nullptr);
    config = workflow->getDefaultEMVConfiguration();
    EXPECT_EQ(config.keys(), (std::vector<std::string>{"cashbackAmount", "checkCardMode", "checkCardTimeout",
                                                        "currencyCharacters", "currencyCode", "disableQuickChip",
                                                        "emvOption", "onlineProcessTimeout", "pinEntryTimeout",
                                                        "selectApplicationTimeout", "setAmountTimeout",
                                                        "terminalTime", "transactionType"}));
    // No resource, or no matching row: 840.
    sale->setCurrency("XTS");
    EXPECT_EQ(workflow->getDefaultEMVConfiguration().textOr("currencyCode"), "840");
    platform::Bundle::setMainBundleDirectory("");
    sale->setCurrency("EUR");
    EXPECT_EQ(workflow->getDefaultEMVConfiguration().textOr("currencyCode"), "840");
}

// The reader's final results: the terminal response, the one report and the cancel of a cancelled result.
TEST_F(TransactionWorkflowTest, TransactionResult_Table_ResponseAndReport) {
    struct Case {
        unsigned result;
        bool ok;
        std::int64_t errorCode;  // 0: none; -1: a plain message
        bool approved;
        std::optional<std::string> status;
        int cancels;
    };
    const std::vector<Case> cases = {
        {0, true, 0, true, "APPROVED", 0},
        {2, false, 0, false, "DECLINED", 0},  // a decline is no success: the app hears DECLINED
        {17, false, 888483, false, "CANCELED", 1},
        {25, true, 0, false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        results.clear();
        sale->setTerminalResponse(nullptr);
        sale->cancels = 0;
        start();
        bus()->onReturnTransactionResult(static_cast<trovix::ZAZezovaTransactionResult>(c.result));
        bus()->onReturnTransactionResult(static_cast<trovix::ZAZezovaTransactionResult>(c.result));
        scheduler->runFor(100ms);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.ok);
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
        if (c.errorCode > 0) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), c.errorCode);
            EXPECT_EQ(error->title(), c.status);
        } else if (c.errorCode < 0) {
            ASSERT_TRUE(results[0].record);
            EXPECT_FALSE(error);
        } else {
            EXPECT_EQ(results[0].record, nullptr);
        }
        ASSERT_TRUE(sale->terminalResponse());
        EXPECT_EQ(sale->terminalResponse()->approved(), c.approved);
        EXPECT_EQ(sale->terminalResponse()->status(), c.status);
        EXPECT_EQ(sale->cancels, c.cancels);
        EXPECT_EQ(workflowListeners(), 0);
    }
    // Already cancelled: not cancelled again.
    results.clear();
    sale->cancels = 0;
    start();
    bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult_Canceled);
    EXPECT_EQ(sale->cancels, 0);
    ASSERT_EQ(results.size(), 1u);
}

// A cancelled card read ends with the Canceled error; a cancel while waiting for a card stops the card read.
TEST_F(TransactionWorkflowTest, Cancel_WaitingForCardAndAfterConfirm_CancelSentOnlyWhileWaiting) {
    start();
    bus()->onWaitingForCard(trovix::ZAZezovaCheckCardMode_SwipeOrInsertOrTap);
    EXPECT_EQ(workflow->currentAction(), "onWaitingForCard:");
    workflow->cancelTransaction();
    scheduler->runFor(300ms);
    EXPECT_EQ(taken("8010"), (std::vector<std::string>{"DF59028100"}));
    bus()->onReturnCancelCheckCardResult(true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 888483);
    EXPECT_EQ(error->title(), std::optional<std::string>("CANCELED"));
    EXPECT_EQ(workflowListeners(), 0);

    // After the final confirmation a cancel sends nothing.
    scheduler->runFor(5s);
    results.clear();
    start();
    bus()->onRequestFinalConfirm();
    scheduler->runFor(300ms);
    EXPECT_EQ(workflow->currentAction(), "onRequestFinalConfirm");
    const auto before = taken("8010").size();
    workflow->cancelTransaction();
    scheduler->runFor(300ms);
    EXPECT_EQ(taken("8010").size(), before);
}

// A reader error in the amount step reaches the reader-event handler and is the run's one ending; later callbacks reach no listener.
TEST_F(TransactionWorkflowTest, ReaderError_InAmountStep_ReaderEventAndOneEnding) {
    start();
    bus()->onRequestSetAmount();
    EXPECT_EQ(workflow->currentAction(), "setAmount");
    events.clear();
    bus()->onError(trovix::ZAZezovaErrorType(3), "reader text");
    ASSERT_EQ(events.size(), 1u);
    auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(events[0]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 788483);
    EXPECT_EQ(workflowListeners(), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].record, events[0]);
    bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(0));
    bus()->onRequestSetAmount();
    scheduler->runFor(100ms);
    EXPECT_EQ(results.size(), 1u);
}

// While the host chooses an application the reader's final result still ends the run; the answer replaces those listeners.
TEST_F(TransactionWorkflowTest, SelectApplication_ResultDuringChoice_RunEnds) {
    std::vector<std::vector<std::string>> offered;
    sale->setOnAccountSelectionRequired([&](std::vector<std::string> names) { offered.push_back(names); });
    start();
    bus()->onRequestSelectApplication(Array{Value("A"), Value("B")});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(sale->applications(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(workflow->currentAction(), "onRequestSelectApplication:");
    bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(18));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(workflowListeners(), 0);

    // The answer's listeners take over from the choice's: one of each kind.
    scheduler->runFor(5s);
    results.clear();
    start();
    bus()->onRequestSelectApplication(Array{Value("A"), Value("B")});
    workflow->selectApplication(0);
    EXPECT_EQ(workflowListeners(), 3);  // the notification listener, one completion and one error listener
    bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
}

// Without a chooser the workflow answers the automatic choice: the brand name's index.
TEST_F(TransactionWorkflowTest, SelectApplication_NoChooser_AutomaticIndex) {
    reader->onPayload("8200")
        .answer("0201", 0x00, tlv("DE", "00"))
        .answer("020A", 0x00, tlv("DF27", hexOf("LOCAL DEBIT") + "00" + hexOf("VISA CREDIT") + "00"));
    run();
    scheduler->runFor(1s);
    EXPECT_EQ(sale->applications(), (std::vector<std::string>{"LOCAL DEBIT", "VISA CREDIT"}));
    ASSERT_EQ(taken("820C").size(), 1u);
    EXPECT_NE(taken("820C")[0].find("01"), std::string::npos) << taken("820C")[0];
}

// Reversal data runs the VOID once and ends (NO, 11022), its failure logged at error level; with no external ID, or no reversal at all, nothing runs.
TEST_F(TransactionWorkflowTest, ReversalData_ExternalIdOrNone_VoidRunsOnceOr11022Only) {
    struct Case {
        bool offers;
        std::optional<std::string> externalID;
        int runs;
    };
    for (const Case& c : {Case{true, "EXT-1", 1}, Case{true, "", 0}, Case{false, std::nullopt, 0}}) {
        SCOPED_TRACE(c.runs);
        results.clear();
        sale->reversalRuns = 0;
        sale->offersReversal = c.offers;
        sale->reversalExternalID = c.externalID;
        start();
        auto lines = std::make_shared<platform::CapturingLogDestination>();
        platform::Log::addDestination(lines, platform::LogLevel::Error);
        bus()->onRequestFinalConfirm();
        bus()->onReturnReversalData("DF3D0101");
        scheduler->runFor(100ms);
        platform::Log::removeDestination(lines);
        EXPECT_EQ(sale->reversalRuns, c.runs);
        if (c.runs) {
            bool logged = false;
            for (const auto& line : lines->lines()) logged |= line.find("reversal") != std::string::npos;
            EXPECT_TRUE(logged);
        }
        EXPECT_EQ(sale->offlineTransactionEmvPayload(), std::optional<std::string>("DF3D0101"));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 11022);
        EXPECT_EQ(workflowListeners(), 0);
        scheduler->runFor(5s);
    }
}

// Online processing not approved, or failed at the endpoint: the reader gets an empty result, no handler is called.
TEST_F(TransactionWorkflowTest, OnlineProcess_DeclinedOrError_EmptyResultNoReport) {
    for (bool withError : {false, true}) {
        SCOPED_TRACE(withError);
        endpoint->submissions.clear();
        results.clear();
        start();
        const auto before = taken("8218").size();
        bus()->onRequestOnlineProcess("9F02060000000012505A08");
        ASSERT_EQ(endpoint->submissions.size(), 1u);
        if (withError) answerSubmission(nullptr, trovix::TVXErrorHandlerService::validationFailedError());
        else answerSubmission(std::make_shared<ApprovingOnCodeResponse>("D"));
        ASSERT_EQ(taken("8218").size(), before + 1);
        EXPECT_EQ(taken("8218").back(), "DF3B00");
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(workflowListeners(), 3);
        bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(2));
        ASSERT_EQ(results.size(), 1u);
        scheduler->runFor(5s);
    }
}

// A swipe, even a bad one, is submitted with its card data; the endpoint's answer is the one report.
TEST_F(TransactionWorkflowTest, Swipe_BadSwipeOrSwiped_SubmittedOnceReportedOnce) {
    const Dictionary card{{"maskedPAN", "541333XXXXXX4444"}, {"ksn", "FFFF9876543210E00001"}, {"expiryDate", "2403"}};
    struct Case {
        trovix::ZAZezovaCheckCardResult result;
        const char* code;
        bool withError;
        bool ok;
    };
    for (const Case& c : {Case{trovix::ZAZezovaCheckCardResult_BadSwipe, "D", false, false},
                          Case{trovix::ZAZezovaCheckCardResult_SwipedCard, "A", false, true},
                          Case{trovix::ZAZezovaCheckCardResult_SwipedCard, "D", true, false}}) {
        SCOPED_TRACE(c.code);
        endpoint->submissions.clear();
        results.clear();
        start();
        bus()->onReturnCheckCardResult(c.result, card);
        EXPECT_EQ(workflowListeners(), 0);
        ASSERT_EQ(endpoint->submissions.size(), 1u);
        EXPECT_EQ(sale->encryptedSwipe(), std::optional<Dictionary>(card));
        EXPECT_EQ(sale->maskedPAN(), std::optional<std::string>("541333XXXXXX4444"));
        EXPECT_TRUE(sale->cardType() && !sale->cardType()->empty());
        answerSubmission(std::make_shared<ApprovingOnCodeResponse>(c.code),
                         c.withError ? trovix::TVXErrorHandlerService::validationFailedError() : nullptr);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.ok);
        EXPECT_EQ(results[0].record != nullptr, c.withError);
        scheduler->runFor(5s);
    }
}

// Unknown keys set on the workflow are ignored and read as null.
TEST_F(TransactionWorkflowTest, UndefinedKey_SetAndRead_IgnoredNull) {
    workflow->setValueForUndefinedKey(Value("x"), "noSuchKey");
    EXPECT_EQ(workflow->valueForUndefinedKey("noSuchKey"), Value());
}

// The reader declines after the online step: the ending says what the gateway made of the sale, never a decline
// for a failure or an unknown outcome; an approval is reversed, a late one with no second ending.
TEST_F(TransactionWorkflowTest, ReaderDeclinesAfterOnline_EndingNamesTheGatewaysOutcome) {
    enum class Gateway { Declines, Fails, Silent, Approves };
    struct Case {
        const char* name;
        Gateway gateway;
        std::int64_t code;  // 0: (NO, none), a decline
        int reversals;
    };
    const Case cases[] = {
        {"declined", Gateway::Declines, 0, 0},
        {"failed", Gateway::Fails, trovix::TVXErrorHandlerService::validationFailedError()->code(), 0},
        {"no answer yet", Gateway::Silent, 11027, 1},
        {"approved", Gateway::Approves, 11028, 1},
    };
    sale->reversalApproves = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        sale->reversalRuns = 0;
        endpoint->submissions.clear();
        start();
        bus()->onRequestFinalConfirm();
        scheduler->runFor(300ms);
        bus()->onRequestOnlineProcess("9F02060000000012505A08");
        if (c.gateway == Gateway::Declines) answerSubmission(std::make_shared<ApprovingOnCodeResponse>("D"));
        if (c.gateway == Gateway::Fails) answerSubmission(nullptr, trovix::TVXErrorHandlerService::validationFailedError());
        if (c.gateway == Gateway::Approves) answerSubmission(std::make_shared<ApprovingOnCodeResponse>("A"));
        bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(2));
        scheduler->runFor(1s);
        if (c.gateway == Gateway::Silent) answerSubmission(std::make_shared<ApprovingOnCodeResponse>("A"));
        scheduler->runFor(1s);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
        if (c.code == 0) {
            EXPECT_EQ(results[0].record, nullptr);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), c.code);
        }
        EXPECT_EQ(sale->reversalRuns, c.reversals);
    }
}

// A cancel while the gateway has the sale is kept: the reader gets the empty online result whatever the gateway
// says; an approval is reversed (11028), any other answer ends the run cancelled.
TEST_F(TransactionWorkflowTest, Cancel_WhileGatewayHasTheSale_ApprovalReversedElseCancelled) {
    sale->reversalApproves = true;
    for (const bool approves : {true, false}) {
        SCOPED_TRACE(approves ? "approves" : "declines");
        results.clear();
        sale->reversalRuns = 0;
        endpoint->submissions.clear();
        start();
        bus()->onRequestFinalConfirm();
        scheduler->runFor(300ms);
        bus()->onRequestOnlineProcess("9F02060000000012505A08");
        const auto onlineResults = taken("8218").size();
        workflow->cancelTransaction();
        scheduler->runFor(300ms);
        EXPECT_TRUE(results.empty());  // kept until the gateway answers
        answerSubmission(std::make_shared<ApprovingOnCodeResponse>(approves ? "A" : "D"));
        const auto sent = taken("8218");
        ASSERT_EQ(sent.size(), onlineResults + 1);
        EXPECT_EQ(sent.back(), "DF3B00");  // nothing to complete
        bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(2));
        scheduler->runFor(1s);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
        ASSERT_TRUE(error);
        if (approves) {
            EXPECT_EQ(error->code(), 11028);
            EXPECT_EQ(sale->reversalRuns, 1);
        } else {
            EXPECT_EQ(error->title(), std::optional<std::string>("CANCELED"));
            EXPECT_EQ(sale->reversalRuns, 0);
        }
    }
}

// A refund through the reader ends with the gateway's outcome, whatever the reader makes of the gateway's answer,
// and an approved refund is never reversed.
TEST_F(TransactionWorkflowTest, RefundThroughReader_GatewaysOutcome_ReaderDeclineChangesNothing) {
    struct Case {
        const char* name;
        std::shared_ptr<trovix::TVXGatewayResponse> response;
        std::shared_ptr<TVXMeaningfulError> error;
        bool ok;
    };
    const Case cases[] = {
        {"approved", std::make_shared<ApprovingOnCodeResponse>("A"), nullptr, true},
        {"declined", std::make_shared<ApprovingOnCodeResponse>("D"), nullptr, false},
        {"failed", nullptr, trovix::TVXErrorHandlerService::validationFailedError(), false},
    };
    sale->setTransactionWorkflow(nullptr);
    sale = std::make_shared<ReversibleSale>(trovix::TVXTransactionType::REFUND);
    sale->setCurrency("EUR");
    sale->setTotalAmount(std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("4.00")));
    sale->reversalApproves = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        endpoint->submissions.clear();
        workflow = std::make_shared<TVXDEROVTransactionWorkflow>(sale);
        sale->setTransactionWorkflow(workflow);
        start();
        bus()->onRequestFinalConfirm();
        scheduler->runFor(300ms);
        bus()->onRequestOnlineProcess("9F02060000000004005A08");
        answerSubmission(c.response, c.error);
        bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(2));  // no 8A "00" from a refund reply
        scheduler->runFor(1s);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.ok);
        EXPECT_EQ(results[0].record, c.error);
        EXPECT_EQ(sale->reversalRuns, 0);
    }
}

// The run without reader: the endpoint's verdict and error go to the handler, which is not stored.
TEST_F(TransactionWorkflowTest, ExecuteWithoutReader_EndpointAnswers_VerdictReported) {
    std::vector<bool> verdicts;
    workflow->execute([&](bool ok, std::shared_ptr<TVXMeaningfulMessage>) { verdicts.push_back(ok); });
    EXPECT_EQ(workflow->currentAction(), "execute:");
    ASSERT_EQ(endpoint->submissions.size(), 1u);
    answerSubmission(std::make_shared<ApprovingOnCodeResponse>("A"));
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    EXPECT_TRUE(taken("8200").empty());
}

}  // namespace

namespace {

// ---- Every step of a chip sale under every interruption ends once.

enum class Step { WaitingForCard, ApplicationChoice, Pin, OnlineProcessing, OnlineResultSent, Completion };
enum class Interruption { ReaderError, Disconnect, HostCancel, SecondExecute, CardRemoved };

std::string stepName(Step s) {
    switch (s) {
    case Step::WaitingForCard: return "WaitingForCard";
    case Step::ApplicationChoice: return "ApplicationChoice";
    case Step::Pin: return "Pin";
    case Step::OnlineProcessing: return "OnlineProcessing";
    case Step::OnlineResultSent: return "OnlineResultSent";
    case Step::Completion: return "Completion";
    }
    return "?";
}
std::string interruptionName(Interruption i) {
    switch (i) {
    case Interruption::ReaderError: return "ReaderError";
    case Interruption::Disconnect: return "Disconnect";
    case Interruption::HostCancel: return "HostCancel";
    case Interruption::SecondExecute: return "SecondExecute";
    case Interruption::CardRemoved: return "CardRemoved";
    }
    return "?";
}

class WorkflowEndingTest : public TransactionWorkflowTest,
                           public ::testing::WithParamInterface<std::tuple<Step, Interruption>> {
protected:
    // Runs the sale to `step` on the bus, the reader taking the host's answers.
    void reach(Step step) {
        sale->setOnAccountSelectionRequired([](std::vector<std::string>) {});  // the host is still choosing
        start();
        switch (step) {
        case Step::WaitingForCard:
            bus()->onWaitingForCard(trovix::ZAZezovaCheckCardMode_SwipeOrInsertOrTap);
            break;
        case Step::ApplicationChoice:
            bus()->onRequestSelectApplication(Array{Value("A"), Value("B")});
            break;
        case Step::Pin:
            bus()->onRequestPinEntry(trovix::ZAZezovaPinEntrySource_Source00);
            break;
        case Step::OnlineProcessing:
        case Step::OnlineResultSent:
        case Step::Completion:
            bus()->onRequestFinalConfirm();
            scheduler->runFor(300ms);
            bus()->onRequestOnlineProcess("9F02060000000012505A08");
            if (step == Step::OnlineProcessing) break;
            answerSubmission(std::make_shared<ApprovingOnCodeResponse>("A"));
            ASSERT_EQ(taken("8218").size(), 1u);
            if (step == Step::OnlineResultSent) break;
            bus()->onReturnBatchData("DF3C0102");
            break;
        }
        scheduler->runFor(300ms);
        ASSERT_TRUE(results.empty());
    }
    static bool readerCanBeTold(Step step) {
        return step == Step::WaitingForCard || step == Step::ApplicationChoice || step == Step::Pin;
    }
};

// Each step of the sale under each interruption: one result-handler call, the reader free again, one start command.
TEST_P(WorkflowEndingTest, Interrupted_AnyStep_EndsOnce) {
    const auto [step, interruption] = GetParam();
    reach(step);
    const auto controller = TVXCardReaderController::sharedController();
    EXPECT_TRUE(controller->isReaderRunOpen());
    sale->reversalApproves = true;
    std::optional<std::string> text;  // the ending's error text; none: the reader's own approval
    std::vector<Result> secondResults;
    // The card goes on to approve after a host cancel it cannot hear and beside a second sale.
    const bool cardCompletes = interruption == Interruption::HostCancel || interruption == Interruption::SecondExecute;
    // Approved at the gateway, not completed at the card: the approval is reversed before the ending.
    const bool reversed = (step == Step::OnlineResultSent || step == Step::Completion) && !cardCompletes;
    switch (interruption) {
    case Interruption::ReaderError:
        events.clear();
        bus()->onError(trovix::ZAZezovaErrorType_CommError, "reader text");
        ASSERT_EQ(events.size(), 1u);  // the reader-event handler hears it as ever
        ASSERT_EQ(results.size(), 1u);
        if (!reversed) {
            EXPECT_EQ(results[0].record, events[0]);
        }
        text = events[0]->message();
        break;
    case Interruption::Disconnect:
        reader->device()->disconnect();
        scheduler->runFor(3s);
        text = "Card reader not connected";
        break;
    case Interruption::HostCancel: {
        const auto cancelsBefore = taken("8010").size();
        sale->cancel();
        scheduler->runFor(1s);
        if (step == Step::WaitingForCard || step == Step::Pin) {
            EXPECT_GT(taken("8010").size(), cancelsBefore);
        }
        if (!readerCanBeTold(step)) {
        // The reader's own result after a cancel, or of a run it goes on with.
            EXPECT_EQ(taken("8010").size(), cancelsBefore);
        }
        bus()->onReturnTransactionResult(readerCanBeTold(step) ? trovix::ZAZezovaTransactionResult_Canceled
                                                                : trovix::ZAZezovaTransactionResult(0));
        if (readerCanBeTold(step)) text = "";  // cancelled, whatever the reader's answer was
        break;
    }
    case Interruption::SecondExecute: {
        auto other = std::make_shared<ReversibleSale>();
        auto second = std::make_shared<TVXDEROVTransactionWorkflow>(other);
        second->execute([&](bool ok, std::shared_ptr<TVXMeaningfulMessage> r) { secondResults.push_back({ok, r}); },
                        [](std::shared_ptr<TVXMeaningfulMessage>) {});
        scheduler->runFor(500ms);
        ASSERT_EQ(secondResults.size(), 1u);
        EXPECT_FALSE(secondResults[0].ok);
        ASSERT_TRUE(secondResults[0].record);
        EXPECT_EQ(secondResults[0].record->message(), std::optional<std::string>("Card reader busy"));
        EXPECT_TRUE(results.empty());  // the open sale is untouched
        bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(0));
        break;
    }
    case Interruption::CardRemoved:
        bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(15));
        text = "";
        break;
    }
    scheduler->runFor(1s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, !text.has_value());
    if (reversed) {
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 11028);
        if (!text->empty()) {
            EXPECT_EQ(error->detail().value_or("").rfind(*text + ".", 0), 0u);  // the reader's reason
        }
        EXPECT_EQ(sale->reversalRuns, 1);
        EXPECT_EQ(sale->currentStatus(), trovix::TVXTransactionStatus::REVERSED);
        EXPECT_EQ(sale->reversalID(), std::optional<std::string>("EXT-1"));
    } else {
        if (text && !text->empty()) {
            ASSERT_TRUE(results[0].record);
            EXPECT_EQ(results[0].record->message(), text);
        }
        if (text) {
            EXPECT_TRUE(std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record));
        }
        EXPECT_EQ(sale->reversalRuns, 0);
    }
    EXPECT_FALSE(controller->isReaderRunOpen());
    EXPECT_EQ(workflowListeners(), 0);

    // Late input of the ended run changes nothing and sends nothing: the reader's result, the gateway's answer.
    const auto onlineResults = taken("8218").size();
    bus()->onReturnTransactionResult(trovix::ZAZezovaTransactionResult(0));
    bus()->onError(trovix::ZAZezovaErrorType_CommError, "late");
    const bool lateApproval = step == Step::OnlineProcessing && !endpoint->submissions.empty();
    if (lateApproval) answerSubmission(std::make_shared<ApprovingOnCodeResponse>("A"));
    workflow->cancelTransaction();
    scheduler->runFor(1s);
    EXPECT_EQ(results.size(), 1u);
    // A late approval of a sale the card did not complete is reversed, with no second ending.
    if (lateApproval) {
        EXPECT_EQ(sale->reversalRuns, cardCompletes ? 0 : 1);
    }
    EXPECT_LE(secondResults.size(), 1u);
    if (text && step == Step::OnlineProcessing) {
        EXPECT_EQ(taken("8218").size(), onlineResults);
    }
    EXPECT_EQ(taken("8200").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    StepsByInterruptions, WorkflowEndingTest,
    ::testing::Combine(::testing::Values(Step::WaitingForCard, Step::ApplicationChoice, Step::Pin,
                                         Step::OnlineProcessing, Step::OnlineResultSent, Step::Completion),
                       ::testing::Values(Interruption::ReaderError, Interruption::Disconnect,
                                         Interruption::HostCancel, Interruption::SecondExecute,
                                         Interruption::CardRemoved)),
    [](const ::testing::TestParamInfo<std::tuple<Step, Interruption>>& info) {
        return stepName(std::get<0>(info.param)) + "_" + interruptionName(std::get<1>(info.param));
    });

// The reader gone: a cancel ends the run at once as cancelled; a cancel or a disconnect with no run open does nothing.
TEST_F(TransactionWorkflowTest, Cancel_ReaderGoneOrNoRun_EndsAtOnceOrNothing) {
    workflow->cancelTransaction();  // no run yet
    EXPECT_TRUE(results.empty());
    readerController->fireOnCardReaderDisConnected();  // a disconnect with no run open
    scheduler->runFor(100ms);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(readerController->isReaderConnected());

    // A run on no reader: the transaction's cancel ends it at once, whatever the reader would say.
    start();
    ASSERT_TRUE(results.empty() || results.size() == 1u);
    if (results.empty()) {
        sale->cancel();
        ASSERT_EQ(results.size(), 1u);
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(results[0].record);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->title(), std::optional<std::string>("CANCELED"));
    }
    scheduler->runFor(5s);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_FALSE(readerController->isReaderRunOpen());
}

}  // namespace
