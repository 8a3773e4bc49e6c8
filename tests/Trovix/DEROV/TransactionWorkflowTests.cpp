// The reader transaction workflow end to end: the card-reader controller
// connects a simulated reader behind the fake central, the workflow runs a
// sale over the facade and the whole driver stack in virtual time, the
// endpoint is a test double answered on the main queue. Endings and faults
// that the reader scripts cannot reach directly are delivered on the bus.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "Platform/Records/Decimal.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Resources/PropertyList.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/CoreTestDoubles.h"
#include "Trovix/Core/Events/TVXDEROVEventListener.h"
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"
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

using namespace std::chrono_literals;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using simulators::SimulatedDeviceInformation;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;
using trovix::TVXCardReaderController;
using trovix::TVXDEROVTransactionWorkflow;
using trovix::TVXEmvTransaction;
using trovix::TVXMeaningfulError;
using trovix::TVXMeaningfulMessage;
using trovix_test::ApprovingOnCodeResponse;
using trovix_test::FakeEndpoint;

Bytes tlv(const std::string& tag, const std::string& valueHex) {
    return SimulatedPayloadCodec::tlv(tag, platform::bytesFromHex(valueHex));
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::string hexOf(const std::string& ascii) {
    return platform::hexFromBytes(Bytes(ascii.begin(), ascii.end()));
}

// A sale whose edition makes a VOID carrying `reversalExternalID`, or none at all.
class ReversibleSale : public TVXEmvTransaction {
public:
    struct Reversal : TVXEmvTransaction {
        int* runs = nullptr;
        void execute(trovix::TVXTransactionResultHandler handler) override {
            ++*runs;
            if (handler) handler(trovix::TVXTransactionStatus::DECLINED, trovix::TVXErrorHandlerService::validationFailedError());
        }
    };
    ReversibleSale() : TVXEmvTransaction(trovix::TVXTransactionType::SALE) {}
    std::shared_ptr<TVXTransaction> createReversal() override {
        if (!offersReversal) return TVXEmvTransaction::createReversal();
        auto r = std::make_shared<Reversal>();
        r->runs = &reversalRuns;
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
        readerController = TVXCardReaderController::sharedController();
        reader = readerAnsweringInit(platform::bytesFromHex("D30430353030"));
        SimulatedDeviceInformation::script(*reader, SimulatedDeviceInformation::tagsForModel("ZRC20"));
        readerController->connectBluetoothReader(nullptr);
        scheduler->runFor(5s);
        ASSERT_TRUE(readerController->isReaderConnected());
        readerController->connectedReader()->setSelectedCardInterface(trovix::TVXCardReaderInterface::SwipeOrInsertOrTap);

        sale = std::make_shared<ReversibleSale>();
        sale->setCurrency("EUR");
        sale->setTotalAmount(std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("12.50")));
        workflow = std::make_shared<TVXDEROVTransactionWorkflow>(sale);
        sale->setTransactionWorkflow(workflow);
    }
    void TearDown() override {
        platform::Bundle::setMainBundleDirectory("");
        LinkFixture::TearDown();
    }

    void run() {
        workflow->execute(
            [this](bool ok, std::shared_ptr<TVXMeaningfulMessage> record) { results.push_back({ok, record}); },
            [this](std::shared_ptr<TVXMeaningfulMessage> m) { events.push_back(m); });
    }
    // Starts the run with the reader taking the start command.
    void start() {
        reader->onPayload("8200").answer("0201", 0x00, tlv("DE", "00"));
        run();
        scheduler->runFor(500ms);
    }
    // The data of the payload commands with this ID the reader took, as hex.
    std::vector<std::string> taken(const std::string& id) const {
        std::vector<std::string> out;
        for (const auto& r : reader->received())
            if (r.parsed && r.parsed->commandId == id && r.parsed->crcOk && r.parsed->lengthOk)
                out.push_back(platform::hexFromBytes(r.parsed->data));
        return out;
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

// A 12.50 EUR chip sale on a reader of interface 5, from the start command to the approved result.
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

    run();
    scheduler->runFor(3s);
    ASSERT_EQ(endpoint->submissions.size(), 1u);
    EXPECT_EQ(sale->onlineTransactionEmvPayload().value_or(""), platform::hexFromBytes(tlv("DF3B", online)));
    auto approved = std::make_shared<ApprovingOnCodeResponse>("A");
    answerSubmission(approved);
    scheduler->runFor(3s);

    EXPECT_TRUE(reader->scriptDone());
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
    EXPECT_EQ(workflowListeners(), 0);
}

}  // namespace
