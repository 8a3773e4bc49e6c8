// Sale submission: the kind of sale, the EMV data completed for the gateway,
// and the transaction submission that applies the gateway's answer (the
// store on a real SQLite file), behind the scripted connector.
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TVXPellamC2X.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Gandrel/GandrelFixture.h"

namespace gandreltest {
namespace {

using trovix::CoreSaleEmv;
using trovix::CoreSaleKeyed;
using trovix::CoreSaleTrack;
using trovix::TVXCardholderVerificationMethod;
using trovix::TVXCardReaderInterface;
using trovix::TVXTransactionStatus;
using trovix::TVXTransactionType;

// Drives sales through the gateway endpoint and checks both ends: the request that reaches the
// scripted connector, and what comes back to the handler, the transaction and the store. A test
// typically scripts an answer, submits a sale, then runs the scheduler, because answers are
// delivered as scheduled work. The EMV request tests skip the submission and inspect the built
// request directly. The connected reader lives in a shared controller outside the fixture, so
// tear-down has to clear it. Routing is checked with an endpoint subclass that overrides the sale
// and refund paths and leaves the choice between them to the inherited code.
class GandrelSaleTest : public GandrelTest {
protected:
    void SetUp() override {
        GandrelTest::SetUp();
        makeTerminal();
    }
    void TearDown() override {
        // The controller is shared by the whole process, so a reader left connected here would
        // still supply its PIN KSN to whichever test runs next.
        trovix::TVXCardReaderController::sharedController()->setConnectedReader(nullptr);
        GandrelTest::TearDown();
    }
    // Builds the reader that a test connects to the shared controller. Without a KSN the "pinKsn"
    // key is never set, which differs from setting it to an empty text.
    static std::shared_ptr<trovix::TrovixCardReader> readerWithPinKsn(const std::optional<std::string>& ksn) {
        auto reader = std::make_shared<trovix::TVXOrrinZR2>();
        if (ksn) reader->setValueForKey(platform::Value(*ksn), "pinKsn");
        return reader;
    }
};

// Swipe data wins over CVV2; a blank CVV2 gives an EMV sale even with keyed data; else a keyed sale with month then year.
TEST_F(GandrelSaleTest, SubmitSale_CardData_KindAsTabled) {
    enum class Kind { Swipe, Emv, Keyed };
    struct Case {
        const char* name;
        bool swiped;
        std::optional<std::string> cvv;
        Kind kind;
    };
    // The rows vary only in swipe data and CVV2. Card number, holder, expiry and EMV text are set
    // for each row, so the kind of request cannot be explained by other data being absent.
    const std::vector<Case> cases = {{"swipe with CVV2", true, "123", Kind::Swipe},
                                     {"blank CVV2, keyed data", false, " \n", Kind::Emv},
                                     {"no CVV2", false, std::nullopt, Kind::Emv},
                                     {"keyed", false, "123", Kind::Keyed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The connector collects calls across rows. Clearing them makes calls[0] below the request
        // of the current row.
        connector->calls.clear();
        auto t = sale();
        if (c.swiped)
            t->setEncryptedSwipe(platform::Dictionary{{"ksn", "FFFF9876543210E00001"}, {"encTrack2", "A1B2C3D4"}});
        t->setCVV2(c.cvv);
        t->setCardNumber(std::string("4111111111111111"));
        t->setCardHolderName(std::string("A CARDHOLDER"));
        t->setCardExpiryMonth(std::string("01"));
        t->setCardExpiryYear(std::string("30"));
        t->setOnlineTransactionEmvPayload(std::string("4F07A0000000031010"));
        std::vector<GatewayAnswer> answers;
        endpoint()->submitSaleTransaction(t, recordInto(answers));
        // Two seconds is time enough for the answer and also for a second one, which the size
        // check below would then catch.
        scheduler->runFor(2s);
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(connector->calls.size(), 1u);
        const auto& request = connector->calls[0].request;
        // The kind is read from the dynamic type of the recorded request. The cast gives null for
        // any other class, and the ASSERT stops the test before a null pointer is used.
        switch (c.kind) {
        case Kind::Swipe: {
            auto track = std::dynamic_pointer_cast<CoreSaleTrack>(request);
            ASSERT_TRUE(track);
            EXPECT_EQ(track->ksn(), std::optional<std::string>("FFFF9876543210E00001"));
            EXPECT_EQ(track->encryptedTrackData(), std::optional<std::string>("A1B2C3D4"));
            EXPECT_EQ(track->amount(), std::optional<double>(10.0));
            break;
        }
        case Kind::Emv:
            EXPECT_TRUE(std::dynamic_pointer_cast<CoreSaleEmv>(request));
            break;
        case Kind::Keyed: {
            auto keyed = std::dynamic_pointer_cast<CoreSaleKeyed>(request);
            ASSERT_TRUE(keyed);
            // Month "01" and year "30" are joined month first, giving "0130"; the reverse order
            // would give "3001".
            EXPECT_EQ(keyed->expiryDate(), std::optional<std::string>("0130"));
            EXPECT_EQ(keyed->cardHolderName(), std::optional<std::string>("A CARDHOLDER"));
            // No card reader is put on the transaction in this test, and the keyed request
            // accordingly names no device type.
            EXPECT_FALSE(keyed->deviceType());
            break;
        }
        }
        // Lets work still scheduled for this sale finish before the next row starts on the same
        // endpoint and connector.
        scheduler->runFor(2s);
    }
    // The card number was set on each sale above, whatever its kind, so this one pass over the log
    // covers swipe, EMV and keyed submissions.
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("4111111111111111"), std::string::npos) << line;
}

// The reader's text completed in front: DF79, 5F20, 9F42, DF78, 9F06, then the text, by reader, interface and brand.
TEST_F(GandrelSaleTest, EmvSaleRequest_ReaderText_CompletedAsTabled) {
    const std::string visa = "4F07A0000000031010";
    const std::string master = "4F07A0000000041010";
    const std::string pinKsn = "FFFF9876543210E00003";  // 20 characters
    struct Case {
        const char* name;
        std::string readerText;
        bool tap;
        std::optional<std::string> pinKsn;
        std::string payload;
        int inputMethod;
    };
    // Entries are tag, length in bytes, then value, all as hex. DF79 has one value for insert,
    // another for a VISA tap and a third for the other taps, including one without 4F. 5F20 and
    // 9F42 are added only when the reader's text lacks them. DF78 carries the first 14 characters
    // of the PIN KSN, so "FFFF9876543210E00003" becomes length 07 and "FFFF9876543210", while the
    // 12-character KSN adds no entry. 9F06 repeats the value of 4F and is left out when there is
    // no 4F.
    const std::vector<Case> cases = {
        {"chip, no PIN KSN", visa, false, std::nullopt,
         "DF7903332E30" "5F2000" "9F42020840" "9F0607A0000000031010" + visa, 0},
        {"reader's own 9F42 and 5F20", "9F420209785F20034142434F07A0000000031010", false, std::nullopt,
         "DF7903332E30" "9F0607A0000000031010" "9F420209785F20034142434F07A0000000031010", 0},
        {"PIN KSN of 20", visa, false, pinKsn,
         "DF7903332E30" "5F2000" "9F42020840" "DF7807FFFF9876543210" "9F0607A0000000031010" + visa, 0},
        {"PIN KSN under 14", visa, false, std::string("FFFF98765432"),
         "DF7903332E30" "5F2000" "9F42020840" "9F0607A0000000031010" + visa, 0},
        {"tap VISA", visa, true, std::nullopt,
         "DF7904312E3031" "5F2000" "9F42020840" "9F0607A0000000031010" + visa, 3},
        {"tap other brand", master, true, std::nullopt,
         "DF7903312E30" "5F2000" "9F42020840" "9F0607A0000000041010" + master, 3},
        {"tap without 4F", "9F3403420300", true, std::nullopt, "DF7903312E30" "5F2000" "9F42020840" "9F3403420300", 3},
        {"no reader text", "", false, std::nullopt, "DF7903332E30" "5F2000" "9F42020840", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connected = c.pinKsn ? readerWithPinKsn(c.pinKsn) : nullptr;
        // Two readers are in play: the connected one supplies the PIN KSN, while the transaction's
        // own reader below supplies the interface and device type. Rows without a PIN KSN connect
        // null, which also removes the reader of an earlier row.
        trovix::TVXCardReaderController::sharedController()->setConnectedReader(connected);
        auto t = sale();
        auto reader = std::make_shared<trovix::TVXPellamC2X>();
        reader->setSelectedCardInterface(c.tap ? TVXCardReaderInterface::Tap : TVXCardReaderInterface::Insert);
        t->setCardReader(reader);
        // For the row without reader text the payload stays unset rather than empty; the
        // value_or("") in the last check of the loop accepts either.
        if (!c.readerText.empty()) t->setOnlineTransactionEmvPayload(c.readerText);
        // The request is built without being submitted, so the completed text can be read from the
        // return value and the scheduler need not run.
        auto request = endpoint()->emvSaleRequest(t);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->tlvString().value_or(""), c.payload);
        // The input method follows the interface of the transaction's reader: 3 for tap, 0 for
        // insert, whatever the brand.
        EXPECT_EQ(request->transactionInputMethod(), c.inputMethod);
        EXPECT_EQ(request->deviceType(), std::optional<std::string>("PELLAM_C2X"));
        EXPECT_EQ(request->amount(), std::optional<double>(10.0));
        // The transaction keeps the reader's own text.
        EXPECT_EQ(t->onlineTransactionEmvPayload().value_or(""), c.readerText);
    }
}

// Brand from 4F, the reader's KSN from C0, the verification method from 9F34 and the batch KSN onto the terminal response.
TEST_F(GandrelSaleTest, EmvSaleRequest_ReaderEntries_SetRequestAndTransaction) {
    auto t = sale();
    t->setTerminalResponse(std::make_shared<trovix::TVXTerminalResponse>());
    // Three entries joined: 4F with 7 bytes, 9F34 with 3 and C0 with 0A, that is 10 bytes or the
    // 20 hex characters expected as the KSN below.
    t->setOnlineTransactionEmvPayload(std::string("4F07A0000000031010" "9F34031E0300" "C00AFFFF9876543210E00004"));
    auto request = endpoint()->emvSaleRequest(t);
    EXPECT_EQ(request->cardType(), std::optional<std::string>(trovix::CoreUtil::singleton().cardTypeBasedOnAid("A0000000031010")));
    // The line above compares with the same lookup the brand should come from, so two empty
    // results would match. This check rules that out.
    EXPECT_FALSE(request->cardType().value_or("").empty());
    EXPECT_EQ(request->ksn(), std::optional<std::string>("FFFF9876543210E00004"));
    // The first byte of 9F34 decides: 1E gives SIGNATURE here, and 02 gives PIN further down.
    EXPECT_EQ(t->cardholderVerificationMethod(), TVXCardholderVerificationMethod::SIGNATURE);
    EXPECT_FALSE(request->deviceType());

    // Building again on the same transaction must replace the method set before. The returned
    // request is ignored because only the effect on the transaction matters.
    t->setOnlineTransactionEmvPayload(std::string("9F3403020300"));
    endpoint()->emvSaleRequest(t);
    EXPECT_EQ(t->cardholderVerificationMethod(), TVXCardholderVerificationMethod::PIN);
}

// Inside the handler an approved sale is APPROVED, carries the reference and is in the store, restored whole.
TEST_F(GandrelSaleTest, SubmitTransaction_Approved_AppliedAndStoredBeforeHandler) {
    connector->answer("sendSale", platform::Value(saleResponse("A", "GW-42")));
    auto t = sale();
    t->setOnlineTransactionEmvPayload(std::string("4F07A0000000031010"));
    // The checks sit inside the handler, so if it never ran they would all be skipped and the test
    // would pass. The count after the scheduler run prevents that and also catches a second call.
    int calls = 0;
    endpoint()->submitTransaction(t, [&](std::shared_ptr<trovix::TVXGatewayResponse> r,
                                         std::shared_ptr<TVXMeaningfulError> e) {
        ++calls;
        EXPECT_TRUE(r);
        EXPECT_FALSE(e);
        EXPECT_EQ(t->currentStatus(), TVXTransactionStatus::APPROVED);
        EXPECT_EQ(t->externalID(), std::optional<std::string>("GW-42"));
        // Reading the store from inside the handler proves the order: the answer is applied and
        // saved first, and only then is the caller told.
        auto stored = std::dynamic_pointer_cast<TVXGandrelTransaction>(store->getTransactionWithId(*t->internalID()));
        // An ASSERT returns from the function it stands in, here the lambda. A failure ends the
        // handler's remaining checks, but the test still goes on to the call count.
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->currentStatus(), TVXTransactionStatus::APPROVED);
        EXPECT_EQ(stored->externalID(), std::optional<std::string>("GW-42"));
        auto response = std::dynamic_pointer_cast<TVXGandrelGatewayResponse>(stored->gatewayResponse());
        ASSERT_TRUE(response);
        EXPECT_EQ(response->currency(), std::optional<std::string>("USD"));
        EXPECT_TRUE(response->isApproved());
        // Goes down to the raw gateway response and its tag list, since a restore could bring back
        // the top-level fields and still lose nested objects.
        auto raw = response->transactionResponse().objectAs<CoreSaleResponse>();
        ASSERT_TRUE(raw);
        ASSERT_TRUE(raw->emvTagListArray());
        ASSERT_EQ(raw->emvTagListArray()->size(), 1u);
        EXPECT_EQ((*raw->emvTagListArray())[0]->value(), std::optional<std::string>("0102030405060708"));
        EXPECT_EQ(response->getEmvPayload(), r->getEmvPayload());
    });
    scheduler->runFor(3s);
    EXPECT_EQ(calls, 1);
}

// A gateway error gives the "CoreError" record 998483 and the processSale error line.
TEST_F(GandrelSaleTest, SubmitTransaction_GatewayError_StoredFailedWithCoreError) {
    connector->fail("sendSale", trovix::CoreErrorType(6), std::string("server unreachable"));
    auto t = sale();
    // Starting from PENDING makes the FAILED status below a result of this submission and not a
    // value the sale already had.
    t->setCurrentStatus(TVXTransactionStatus::PENDING);
    std::vector<GatewayAnswer> answers;
    endpoint()->submitTransaction(t, recordInto(answers));
    scheduler->runFor(3s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].response);
    ASSERT_TRUE(answers[0].error);
    // The record carries the general code 998483; the connector's own error number, 6, is looked
    // for in the log line at the end.
    EXPECT_EQ(answers[0].error->code(), 998483);
    EXPECT_EQ(answers[0].error->source(), platform::Value("CoreError"));
    // Refused before the gateway took it: stored failed, with the error's text, under its order reference.
    EXPECT_EQ(t->currentStatus(), TVXTransactionStatus::FAILED);
    EXPECT_EQ(t->responseText(), answers[0].error->message());
    // The order reference must exist even though the gateway refused the sale. A missing one reads
    // as an empty text and fails on its length.
    EXPECT_EQ(t->orderId().value_or("").size(), TVXGandrelEndpoint::kOrderIdLength);
    EXPECT_FALSE(t->externalID());
    EXPECT_TRUE(logged("-----> processSale Core Error 6 -- "));
}

// An endpoint whose two paths only record what reached them.
class RoutingEndpoint : public TVXGandrelEndpoint {
public:
    // Paths in the order they were taken. The overrides drop the handler without calling it, which
    // is why the test can pass a null one.
    std::vector<std::string> routed;
    void submitSaleTransaction(std::shared_ptr<trovix::TVXTransaction>, trovix::TVXGatewayResultHandler) override {
        routed.push_back("sale");
    }
    void submitRefundTransaction(std::shared_ptr<trovix::TVXTransaction>, trovix::TVXGatewayResultHandler) override {
        routed.push_back("refund");
    }
};

// VOID, REVERSEAUTH and REFUND take the refund path, SALE the sale path; the others are refused once with 11009, unsent.
TEST_F(GandrelSaleTest, SubmitTransaction_ByType_RoutedOrRefused) {
    auto routing = std::make_shared<RoutingEndpoint>();
    const std::vector<std::pair<TVXTransactionType, std::string>> routes = {{TVXTransactionType::VOID, "refund"},
                                                                          {TVXTransactionType::REVERSEAUTH, "refund"},
                                                                          {TVXTransactionType::REFUND, "refund"},
                                                                          {TVXTransactionType::SALE, "sale"}};
    for (const auto& [type, path] : routes) {
        SCOPED_TRACE(path);
        // Starting from an empty list, equality with a one-element vector shows that exactly one
        // path was taken, and only once.
        routing->routed.clear();
        EXPECT_TRUE(routing->supportsTransactionType(type));
        routing->submitTransaction(std::make_shared<TVXGandrelTransaction>(type), nullptr);
        EXPECT_EQ(routing->routed, std::vector<std::string>{path});
    }
    for (auto type : {TVXTransactionType::AUTHONLY, TVXTransactionType::CAPTURE, TVXTransactionType::ADMIN}) {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_FALSE(endpoint()->supportsTransactionType(type));
        std::vector<GatewayAnswer> answers;
        // The refused types go to the fixture's real endpoint, not the recording one, so the
        // refusal arrives through its normal answer handling.
        endpoint()->submitTransaction(std::make_shared<TVXGandrelTransaction>(type), recordInto(answers));
        scheduler->runFor(2s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].response);
        ASSERT_TRUE(answers[0].error);
        EXPECT_EQ(answers[0].error->code(), 11009);
    }
    // Checked after the loop, so it holds for the three refused types together: the connector was
    // not called for any of them.
    EXPECT_TRUE(connector->calls.empty());
}

}  // namespace
}  // namespace gandreltest
