// Refunds, voids, the transaction list and the cancel of the gateway edition
// against the loopback gateway, which checks every digest with its own
// codec; the store on a real SQLite file.
#include "Simulators/SimulatedGateway.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Gandrel/GandrelLoopbackFixture.h"
#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"

#include <nlohmann/json.hpp>

namespace gandreltest {
namespace {

using Reply = simulators::SimulatedGateway::Reply;
using trovix::TVXGandrelCoreAPIListener;
using trovix::TVXGandrelReferenceTransaction;
using trovix::TVXTransactionStatus;
using trovix::TVXTransactionType;

// Holds one call of a transaction's completion handler. The tests collect these in a vector
// instead of a single slot, so a handler that is called twice shows up as a size of 2 rather than
// quietly overwriting the first result.
struct Completion {
    TVXTransactionStatus status;
    std::shared_ptr<TVXMeaningfulError> error;
};

class GandrelRefundHistoryTest : public GandrelLoopbackTest {
protected:
    // Each test starts with a loopback gateway running with default options. A test that needs
    // other options calls startLoopback again itself, as the session token test does.
    void SetUp() override {
        GandrelLoopbackTest::SetUp();
        startLoopback();
    }
    // Returns copies of the requests received so far whose path begins with the prefix, in the
    // order the loopback lists them. rfind with position 0 can match only at the start of the
    // path. The result is a snapshot, so call it again after the scheduler has run. Requests
    // accumulate over a test, so in loops the newest one is back().
    std::vector<simulators::SimulatedGateway::Request> requestsTo(const std::string& prefix) const {
        std::vector<simulators::SimulatedGateway::Request> out;
        for (const auto& r : loopback->requests())
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
    // Parses with exceptions turned off, so a body that is not JSON comes back as a discarded
    // value instead of throwing here. The result is a temporary at the call site, so anything kept
    // from it has to be copied.
    static nlohmann::json body(const simulators::SimulatedGateway::Request& r) {
        return nlohmann::json::parse(r.body, nullptr, false);
    }
    // The handler keeps a reference to the vector, so the vector must outlive every scheduler run
    // that can still complete the transaction. A name declared here hides the same name in a base
    // class, which is why the recorder for gateway answers is called as GandrelTest::recordInto.
    trovix::TVXTransactionResultHandler recordInto(std::vector<Completion>& out) {
        return [&out](TVXTransactionStatus s, std::shared_ptr<TVXMeaningfulError> e) { out.push_back({s, e}); };
    }
    void runUntilCount(const std::size_t& count, std::size_t n) {
        scheduler->runUntil([&] { return count >= n; }, 10s);
        // Two more seconds on the scheduler give a second, unwanted call of the handler time to
        // arrive, so the size checks after this helper also catch double completion. They also
        // outlast the 1 s that a listener stays filed after its answer.
        scheduler->runFor(2s);
    }
    // Tests take this count before a request and compare it afterwards, which shows both that a
    // listener was filed and that it was removed again.
    std::size_t listeners() const { return gateway().listenerList().size(); }
};

// ---------------------------------------------------------------- refunds

// The reversal of sale R of 10.00 is a VOID reference transaction that goes as a referenced refund of R, reason "".
TEST_F(GandrelRefundHistoryTest, CreateReversal_SaleR_VoidSentAsReferencedRefundApproved) {
    auto original = sale("10.00");
    original->setExternalID(std::string("R-100"));
    original->setCurrentStatus(TVXTransactionStatus::APPROVED);
    auto reversal = std::dynamic_pointer_cast<TVXGandrelReferenceTransaction>(original->createReversal());
    ASSERT_TRUE(reversal);
    EXPECT_EQ(reversal->transactionType(), TVXTransactionType::VOID);
    // One field serves two purposes in turn. Until the gateway answers, the reversal's external ID
    // is the sale's, because that is the reference the refund has to name. The approved answer
    // then replaces it with the void's own reference, RF-1, as checked at the end.
    EXPECT_EQ(reversal->externalID(), "R-100");
    EXPECT_EQ(reversal->totalAmount(), original->totalAmount());

    loopback->onRequest("payment/refund", Reply::refund("A", "RF-1", "10.00"));
    std::vector<Completion> done;
    // The transaction drives the whole run itself: it sends the request, applies the answer,
    // stores the result and then reports the status through the handler.
    reversal->execute(recordInto(done));
    runUntilCount(done.size(), 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, TVXTransactionStatus::APPROVED);
    EXPECT_FALSE(done[0].error);
    auto sent = requestsTo("payment/refund");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].digestMatched, true);
    // The plain auto makes a copy on purpose. body() returns a temporary, and a reference into it
    // would dangle after this statement.
    const auto referenced = body(sent[0])["refundMethod"]["referenced"];
    EXPECT_EQ(referenced["uniqueRef"], "R-100");
    // The object is const, and reading a missing key of a const nlohmann::json object with [] is
    // undefined, so the key is asserted first. The check also tells a reason that was sent empty
    // from one that was not sent.
    ASSERT_TRUE(referenced.contains("reason"));
    EXPECT_EQ(referenced["reason"], "");
    // The response is applied and the void stored.
    EXPECT_EQ(reversal->externalID(), "RF-1");
    EXPECT_EQ(reversal->currentStatus(), TVXTransactionStatus::APPROVED);
    EXPECT_FALSE(reversal->transactionWorkflow()) << "the finished run keeps no workflow";
}

// A void after a tip goes with the tipped total; once the gateway takes it, the sale's row says REVERSED and
// names the void, and the void's row names the sale. A void the gateway declines changes nothing.
TEST_F(GandrelRefundHistoryTest, Void_AfterTip_TippedTotalSaleRowReversedAndLinked) {
    loopback->onRequest("payment/updateTransaction", Reply::update("A", "OK"));
    // The two refund replies are used up in the order they are filed, D and then A, so they must
    // stay in step with the loop over {false, true} below.
    loopback->onRequest("payment/refund", Reply::refund("D", "RF-0", "12.00"));
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-1", "12.00"));
    auto original = sale("10.00");
    original->setExternalID(std::string("R-200"));
    original->setCurrentStatus(TVXTransactionStatus::APPROVED);
    // The sale needs a row before the tip and the voids, because the loop reads that row back and
    // checks what each outcome did to it.
    original->persist();
    std::vector<bool> tipped;
    original->updateWithTipAdjustment(
        std::make_shared<trovix::TVXTipLineItem>(std::string("Tip"), trovix::TVXAmount::amountWithString("2.00"),
                                                 trovix::TVXSurchargeCalculationMethod::Fixed),
        [&](bool ok, std::shared_ptr<TVXMeaningfulError>) { tipped.push_back(ok); });
    runUntilCount(tipped.size(), 1);
    ASSERT_EQ(tipped, std::vector<bool>{true});

    // The declined void has to come first. It must leave the row APPROVED with no reversal ID,
    // which could not be checked once an approved void had turned the row to REVERSED.
    for (const bool takes : {false, true}) {
        SCOPED_TRACE(takes ? "taken" : "declined");
        auto reversal = original->createReversal();
        // The link to the sale is made when the reversal is created, before anything is sent, so
        // it is also present on a void that the gateway later declines.
        EXPECT_EQ(reversal->refTransactionId(), original->internalID());
        std::vector<Completion> done;
        reversal->execute(recordInto(done));
        runUntilCount(done.size(), 1);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].status, takes ? TVXTransactionStatus::APPROVED : TVXTransactionStatus::DECLINED);
        // Requests of both passes are in this list, so back() is the one this pass has sent.
        const auto sent = requestsTo("payment/refund");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(body(sent.back())["refundMethod"]["referenced"]["uniqueRef"], "R-200");
        EXPECT_EQ(body(sent.back())["amount"]["amount"], "12.00");  // the tipped total
        // Both transactions are read back from the database, because the objects in memory could
        // hold the right values without their having been stored.
        auto saleRow = trovix::TVXDatabase::getTransactionWithId(*original->internalID());
        auto voidRow = trovix::TVXDatabase::getTransactionWithId(*reversal->internalID());
        ASSERT_TRUE(saleRow);
        ASSERT_TRUE(voidRow);
        EXPECT_EQ(voidRow->refTransactionId(), original->internalID());
        EXPECT_EQ(saleRow->currentStatus(), takes ? TVXTransactionStatus::REVERSED : TVXTransactionStatus::APPROVED);
        // The sale takes the gateway's reference of the void that succeeded. RF-0, the reference
        // in the declined answer, must not end up here.
        EXPECT_EQ(saleRow->reversalID(), takes ? std::optional<std::string>("RF-1") : std::nullopt);
        // The amount is 10.00 + 2.00 in both places, but its text differs: the request carries two
        // decimals, "12.00", while stringValue() drops trailing zeros and gives "12".
        EXPECT_EQ(saleRow->totalAmount()->stringValue(), "12");
    }
}

// Referenced refunds of a stored sale of 10.00: each one the gateway takes lowers what is left to refund on the
// sale's row (payment status REFUNDED, the sale still APPROVED); a declined one changes nothing; each refund's row
// names the sale.
TEST_F(GandrelRefundHistoryTest, ReferencedRefunds_PartialThenRest_SaleRowTracksWhatIsLeft) {
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-4", "4.00"));
    loopback->onRequest("payment/refund", Reply::refund("D", "RF-5", "6.00"));
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-6", "6.00"));
    auto original = sale("10.00");
    original->setExternalID(std::string("R-300"));
    original->setCurrentStatus(TVXTransactionStatus::APPROVED);
    // The approved amount is the sum the refunds are counted against. It stays at 10 throughout,
    // and only the amount still available to refund goes down.
    original->setApprovedAmount(trovix::TVXAmount::amountWithString("10.00"));
    original->persist();
    // One refund attempt, with the state the sale's row must be in after it. The steps share one
    // sale, so each starts from what the previous one left.
    struct Step {
        const char* amount;
        TVXTransactionStatus status;
        const char* left;  // left to refund on the sale's row after it
    };
    // Traced through: 10 - 4 leaves 6, the declined 6.00 leaves 6 untouched, and the approved 6.00
    // leaves 6 - 6 = 0. If the declined step were counted, the last step would no longer end at 0.
    // The statuses must match the A, D, A order of the replies above.
    for (const Step& step : {Step{"4.00", TVXTransactionStatus::APPROVED, "6"},
                             Step{"6.00", TVXTransactionStatus::DECLINED, "6"},
                             Step{"6.00", TVXTransactionStatus::APPROVED, "0"}}) {
        SCOPED_TRACE(step.amount);
        // The refund is built by hand with nothing but the sale's external ID to identify it. The
        // check on refTransactionId below therefore shows that the stored sale is found through
        // R-300, unlike a void from createReversal, which has its link from the start.
        auto refund = std::make_shared<TVXGandrelReferenceTransaction>(TVXTransactionType::REFUND);
        refund->setExternalID(std::string("R-300"));
        refund->setTotalAmount(trovix::TVXAmount::amountWithString(step.amount));
        std::vector<Completion> done;
        refund->execute(recordInto(done));
        runUntilCount(done.size(), 1);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].status, step.status);
        EXPECT_EQ(refund->refTransactionId(), original->internalID());
        auto row = trovix::TVXDatabase::getTransactionWithId(*original->internalID());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->currentStatus(), TVXTransactionStatus::APPROVED);
        // The first partial refund is enough to set REFUNDED, and the declined step does not take
        // it back. Code that needs to know whether anything is left must look at
        // amountAvailableToRefund instead.
        EXPECT_EQ(row->paymentStatus(), trovix::TVXPaymentStatus::REFUNDED);
        ASSERT_TRUE(row->amountAvailableToRefund());
        EXPECT_EQ(row->amountAvailableToRefund()->stringValue(), step.left);
        EXPECT_EQ(row->approvedAmount()->stringValue(), "10") << "the approved amount stays";
    }
    // The declined refund counts here too, since it did reach the gateway. Only its effect on the
    // sale's row is missing.
    EXPECT_EQ(requestsTo("payment/refund").size(), 3u);
}

// A swiped card's unreferenced refund carries the card as the swipe sale sends it: the enciphered track data with
// its key serial number, holder name and card type.
TEST_F(GandrelRefundHistoryTest, SubmitRefund_SwipedCard_TrackDataAndKsn) {
    auto refund = std::make_shared<TVXGandrelTransaction>(TVXTransactionType::REFUND);
    refund->setTotalAmount(trovix::TVXAmount::amountWithString("4.25"));
    refund->restoreEncryptedSwipe(platform::Dictionary{{"encTrack2", platform::Value("ENC-TRACK-2")}});
    refund->setEncTrack2(std::string("ENC-TRACK-2"));
    refund->setKsn(std::string("FFFF9876543210E00009"));
    refund->setCardHolderName(std::string("A CARDHOLDER"));
    refund->setCardType(std::string("VISA"));
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-3", "4.25"));
    std::vector<GatewayAnswer> answers;
    // submitTransaction picks the request by transaction type, so a REFUND ends up at
    // payment/refund. Being a plain TVXGandrelTransaction with no earlier sale to name, it goes in
    // the unreferenced form.
    endpoint()->submitTransaction(refund, GandrelTest::recordInto(answers));
    runUntilCount(answers.size(), 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].response && answers[0].response->isApproved());
    const auto sent = requestsTo("payment/refund");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].digestMatched, true);
    const auto track = body(sent[0])["refundMethod"]["unreferenced"]["track2"];
    // value() returns the default when the key is missing, so a field that was not sent fails the
    // comparison with a readable message.
    EXPECT_EQ(track.value("encryptedData", ""), "ENC-TRACK-2");
    EXPECT_EQ(track.value("ksn", ""), "FFFF9876543210E00009");
    // The card travels in one form only. With track data present there must be no cardDetails
    // block beside it, whereas a refund with keyed card fields sends cardDetails.
    EXPECT_FALSE(body(sent[0])["refundMethod"]["unreferenced"].contains("cardDetails"));
}

// A plain REFUND goes unreferenced with its card fields, the expiry month then year, and its notes as reason.
TEST_F(GandrelRefundHistoryTest, SubmitRefund_PlainRefund_UnreferencedWithCardFields) {
    auto refund = std::make_shared<TVXGandrelTransaction>(TVXTransactionType::REFUND);
    refund->setTotalAmount(trovix::TVXAmount::amountWithString("4.25"));
    refund->setCardNumber(std::string("4761739001010010"));
    refund->setCardHolderName(std::string("A CARDHOLDER"));
    refund->setCardType(std::string("VISA"));
    // Month and year are held as separate two-digit texts and joined without a separator in the
    // request: "12" and "28" become "1228".
    refund->setCardExpiryMonth(std::string("12"));
    refund->setCardExpiryYear(std::string("28"));
    refund->setCVV2(std::string("123"));
    refund->setNotes(std::string("damaged"));
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-2", "4.25"));
    std::vector<GatewayAnswer> answers;
    endpoint()->submitTransaction(refund, GandrelTest::recordInto(answers));
    runUntilCount(answers.size(), 1);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].response);
    EXPECT_FALSE(answers[0].error);
    EXPECT_TRUE(answers[0].response->isApproved());
    auto sent = requestsTo("payment/refund");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].digestMatched, true);
    const auto unreferenced = body(sent[0])["refundMethod"]["unreferenced"];
    // Must hold before the fields are read, because [] on a const value that is not an object
    // throws. The failure message prints only the length of the body, as the body itself carries
    // card data.
    ASSERT_TRUE(unreferenced.is_object()) << sent[0].body.size();
    EXPECT_EQ(unreferenced["cardDetails"]["expiryDate"], "1228");
    EXPECT_EQ(unreferenced["cardDetails"]["cardHolderName"], "A CARDHOLDER");
    EXPECT_EQ(unreferenced["reason"], "damaged");
    // Every line the log has kept is searched, not just those about the refund, since any step
    // that writes to the log could have included the card number.
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("4761739001010010"), std::string::npos) << line;
}

// Both refund kinds file their handlers under the unreferenced refund's key, and the listener goes 1 s after.
TEST_F(GandrelRefundHistoryTest, SubmitRefund_BothKinds_FiledUnderUnreferencedRefundKey) {
    auto reference = std::make_shared<TVXGandrelReferenceTransaction>(TVXTransactionType::REFUND);
    reference->setExternalID(std::string("R-7"));
    reference->setTotalAmount(trovix::TVXAmount::amountWithString("1.00"));
    auto plain = std::make_shared<TVXGandrelTransaction>(TVXTransactionType::REFUND);
    plain->setTotalAmount(trovix::TVXAmount::amountWithString("1.00"));
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-3", "1.00").after(50ms));
    // The pointer type is spelled out because a braced list needs a single element type, and the
    // two transactions are of different classes.
    for (std::shared_ptr<trovix::TVXTransaction> t : {std::shared_ptr<trovix::TVXTransaction>(reference),
                                                     std::shared_ptr<trovix::TVXTransaction>(plain)}) {
        const auto before = listeners();
        std::vector<GatewayAnswer> answers;
        endpoint()->submitRefundTransaction(t, GandrelTest::recordInto(answers));
        // The scheduler has not run since the submit, so this also shows that the listener is
        // filed within the call itself and is in place before an answer can come.
        ASSERT_EQ(listeners(), before + 1);
        // New listeners go to the end of the list, so back() is the one this submit has added.
        auto filed = std::dynamic_pointer_cast<TVXGandrelCoreAPIListener>(gateway().listenerList().back());
        ASSERT_TRUE(filed);
        EXPECT_TRUE(filed->hasHandler(TVXGandrelCoreAPIListener::Callback::onRefundResponse));
        EXPECT_TRUE(filed->hasHandler(TVXGandrelCoreAPIListener::Callback::onError));
        // runUntil is used directly because runUntilCount runs 2 s further, which would be past
        // the moment the listener is removed.
        scheduler->runUntil([&] { return !answers.empty(); }, 10s);
        ASSERT_EQ(answers.size(), 1u);
        // At 900 ms after the answer the listener must still be filed. The next 200 ms bring it to
        // 1100 ms, just past the 1 s limit, and by then it must be gone.
        scheduler->runFor(900ms);
        EXPECT_EQ(listeners(), before + 1) << "removed before 1 s";
        scheduler->runFor(200ms);
        EXPECT_EQ(listeners(), before);
    }
}

// A refund the gateway refuses: no response, the CoreError record 998483 and the processRefund error line; FAILED via execute.
TEST_F(GandrelRefundHistoryTest, ExecuteReference_GatewayError_FailedWithCoreErrorAndLine) {
    // A refusal by error code differs from a declined refund. The decline is a proper response and
    // gives DECLINED without an error, while the error code gives no response, so the transaction
    // ends FAILED and carries an error.
    loopback->onRequest("payment/refund", Reply::errorCode("G0002"));
    auto reference = std::make_shared<TVXGandrelReferenceTransaction>(TVXTransactionType::REFUND);
    reference->setExternalID(std::string("R-9"));
    reference->setTotalAmount(trovix::TVXAmount::amountWithString("3.00"));
    std::vector<Completion> done;
    reference->execute(recordInto(done));
    runUntilCount(done.size(), 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, TVXTransactionStatus::FAILED);
    ASSERT_TRUE(done[0].error);
    EXPECT_EQ(done[0].error->code(), 998483);
    EXPECT_EQ(done[0].error->source(), platform::Value("CoreError"));
    EXPECT_TRUE(logged("-----> processRefund Core Error ")) << "no error line";
}

// execute maps the answer: approved → 7, declined → 5; types the endpoint does not send end FAILED with 11009.
TEST_F(GandrelRefundHistoryTest, ExecuteReference_Outcomes_MappedToStatus) {
    // An error of 0 stands for no error at all. The check below maps a null error to 0 for this
    // purpose, and also uses the field to tell which cases reach the gateway.
    struct Case {
        const char* name;
        TVXTransactionType type;
        TVXTransactionStatus status;
        std::int64_t error;
    };
    const Case cases[] = {
        {"approved", TVXTransactionType::REFUND, TVXTransactionStatus::APPROVED, 0},
        {"declined", TVXTransactionType::VOID, TVXTransactionStatus::DECLINED, 0},
        {"authonly", TVXTransactionType::AUTHONLY, TVXTransactionStatus::FAILED, 11009},
        {"capture", TVXTransactionType::CAPTURE, TVXTransactionStatus::FAILED, 11009},
        {"admin", TVXTransactionType::ADMIN, TVXTransactionStatus::FAILED, 11009},
    };
    // Replies are taken in order; types that are not sent take none.
    loopback->onRequest("payment/refund", Reply::refund("A", "RF-4", "2.00"));
    loopback->onRequest("payment/refund", Reply::refund("D", "RF-5", "2.00"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = std::make_shared<TVXGandrelReferenceTransaction>(c.type);
        reference->setExternalID(std::string("R-4"));
        reference->setTotalAmount(trovix::TVXAmount::amountWithString("2.00"));
        std::vector<Completion> done;
        reference->execute(recordInto(done));
        runUntilCount(done.size(), 1);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].status, c.status);
        EXPECT_EQ(done[0].error ? done[0].error->code() : 0, c.error);
        // c is a reference into the array, so &c - cases is its index. The sent cases give 0 + 1 =
        // 1 and 1 + 1 = 2 requests, and the unsent ones must leave the count at 2. This works only
        // while the sent cases stand first in the array, so add new ones with that in mind.
        EXPECT_EQ(requestsTo("payment/refund").size(), c.error ? 2u : static_cast<std::size_t>(&c - cases + 1));
    }
}

// A reference transaction is stored and read back as its own class.
TEST_F(GandrelRefundHistoryTest, Persist_ReferenceTransaction_ReadBackAsItsClass) {
    auto reference = std::make_shared<TVXGandrelReferenceTransaction>(TVXTransactionType::VOID);
    reference->setExternalID(std::string("R-5"));
    reference->setTotalAmount(trovix::TVXAmount::amountWithString("5.00"));
    reference->persist();
    auto all = store->fetchAllTransactions();
    ASSERT_EQ(all.size(), 1u);
    // The cast succeeds only if the store has rebuilt the row as the reference class. The
    // difference matters because a refund of the plain class goes out unreferenced, without naming
    // the earlier sale.
    auto back = std::dynamic_pointer_cast<TVXGandrelReferenceTransaction>(all[0]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->externalID(), "R-5");
}

// ---------------------------------------------------------------- history

// Page 1 without order or dates: "reporting/list/4321", 10 a page, both batch states, a digest the gateway checks;
// the handler gets the eleven keys with the letter currency; an empty page gives an empty list.
TEST_F(GandrelRefundHistoryTest, FetchTransactions_PageThenEmptyPage_SummariesAndEmptyList) {
    loopback->onRequest("reporting/list/4321", Reply::listPage({"U1", "U2"}, "EUR"));
    loopback->onRequest("reporting/list/4321", Reply::listPage({}));
    std::vector<platform::Dictionary> lists;
    // This test enters through the terminal, while the later list tests call the endpoint
    // directly. The three empty optionals stand for no order and no dates.
    terminal->fetchTransactions(platform::Value(std::int64_t{1}), std::nullopt, std::nullopt, std::nullopt,
                                [&](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError>) { lists.push_back(std::move(list)); });
    runUntilCount(lists.size(), 1);
    ASSERT_EQ(lists.size(), 1u);
    auto sent = requestsTo("reporting/list/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "reporting/list/4321");
    EXPECT_EQ(sent[0].digestMatched, true);
    const std::string query = sent[0].query.value_or("");
    // Each part is searched for on its own, so the order of the query parameters is left open.
    for (const char* part : {"count=10", "page=1", "open=true", "closed=true"})
        EXPECT_NE(query.find(part), std::string::npos) << part << " in " << query;
    // An order that was not given must be left out of the query, not sent as an empty value.
    EXPECT_EQ(query.find("orderId"), std::string::npos);
    const platform::Array* entries = lists[0].get("transactionSummary")->ifArray();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    const platform::Dictionary* first = (*entries)[0].ifDictionary();
    ASSERT_TRUE(first);
    for (const char* key : {"uniqueRef", "amount", "currency", "transactionDate", "transactionType",
                            "transactionStatus", "transactionState", "orderId", "cardHolderName", "cardNumber",
                            "cardType"})
        EXPECT_TRUE(first->contains(key)) << key;
    EXPECT_EQ(first->textOr("uniqueRef"), "U1");
    EXPECT_EQ(first->textOr("currency"), "EUR");

    // A numeric text serves as the page too.
    terminal->fetchTransactions(platform::Value(std::string("2")), std::nullopt, std::nullopt, std::nullopt,
                                [&](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError>) { lists.push_back(std::move(list)); });
    runUntilCount(lists.size(), 2);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_TRUE(lists[1].get("transactionSummary"));
    ASSERT_TRUE(lists[1].get("transactionSummary")->ifArray());
    EXPECT_TRUE(lists[1].get("transactionSummary")->ifArray()->empty());
    // The first request is still in the list, so the second page's request is at index 1. at()
    // throws if it was not sent, where [] would read past the end.
    EXPECT_NE(requestsTo("reporting/list/").at(1).query->find("page=2"), std::string::npos);
}

// With a session token the list carries "authentication-token" and no signature part.
TEST_F(GandrelRefundHistoryTest, FetchTransactions_TokenSet_HeaderAndNoSignature) {
    simulators::SimulatedGateway::Options options;
    options.reportingToken = "TOKEN-R";
    // Replaces the loopback that SetUp started, because the token the gateway expects is an option
    // given at the start. The same text is then set on the client side.
    startLoopback(options);
    gateway().setToken(std::string("TOKEN-R"));
    loopback->onRequest("reporting/list/4321", Reply::listPage({"U1"}));
    std::vector<platform::Dictionary> lists;
    endpoint()->fetchTransactions(platform::Value(std::int64_t{1}), std::string("ORD-1"), std::string("2026-12-01"),
                                  std::string("2026-12-17"),
                                  [&](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError>) { lists.push_back(std::move(list)); });
    runUntilCount(lists.size(), 1);
    ASSERT_EQ(lists.size(), 1u);
    auto sent = requestsTo("reporting/list/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authentication-token"), "TOKEN-R");
    EXPECT_EQ(sent[0].query->find("digest"), std::string::npos);
    EXPECT_NE(sent[0].query->find("orderId=ORD-1"), std::string::npos);
    gateway().setToken(std::nullopt);
}

// A failed list (a gateway error, a reply that does not read, a cut reply) ends once with an error record and an
// empty list, logs one error line with its number, and lets the next list through.
TEST_F(GandrelRefundHistoryTest, FetchTransactions_FailedList_OneErrorListenerGoesNextListAnswered) {
    // The three ways a list can fail: the gateway answers with an error code, it answers with
    // status 200 but a body that does not parse, or the reply is cut off. All three must end in
    // the same error code, 998483.
    const std::pair<const char*, Reply> failures[] = {
        {"gateway error", Reply::errorCode("G0002")},
        {"not JSON", Reply::bytes("<html>busy</html>", 200)},
        {"cut", Reply::dropped()},
    };
    for (const auto& [name, reply] : failures) {
        SCOPED_TRACE(name);
        // The failing reply is filed first, so the first of the two lists below takes it and the
        // second gets the page with U9.
        loopback->onRequest("reporting/list/4321", reply);
        loopback->onRequest("reporting/list/4321", Reply::listPage({"U9"}));
        const auto before = listeners();
        // The log keeps growing over the three passes, so only lines from this index on belong to
        // the current one.
        const auto linesBefore = log->lines().size();
        struct Answer {
            platform::Dictionary list;
            std::shared_ptr<trovix::TVXMeaningfulError> error;
        };
        std::vector<Answer> first, second;
        endpoint()->fetchTransactions(platform::Value(std::int64_t{1}), std::nullopt, std::nullopt, std::nullopt,
                                      [&](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError> e) {
                                          first.push_back({std::move(list), std::move(e)});
                                      });
        // The second list is submitted before the scheduler runs, while the first is still open.
        // It can be answered only if the failed list is properly ended and makes way for it.
        endpoint()->fetchTransactions(platform::Value(std::int64_t{1}), std::nullopt, std::nullopt, std::nullopt,
                                      [&](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError> e) {
                                          second.push_back({std::move(list), std::move(e)});
                                      });
        runUntilCount(second.size(), 1);
        scheduler->runFor(2s);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_TRUE(first[0].error);
        EXPECT_EQ(first[0].error->code(), 998483);
        EXPECT_TRUE(first[0].list.empty());
        ASSERT_EQ(second.size(), 1u);
        EXPECT_FALSE(second[0].error);
        EXPECT_EQ(second[0].list.get("transactionSummary")->ifArray()->size(), 1u);
        std::size_t lines = 0;
        const auto all = log->lines();
        for (std::size_t i = linesBefore; i < all.size(); ++i)
            if (all[i].find("-----> getTransactions Core Error ") != std::string::npos) ++lines;
        // Exactly one line covers both lists: the failed one logs its error once, and the
        // successful one adds no error line.
        EXPECT_EQ(lines, 1u);
        EXPECT_EQ(listeners(), before);
        EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
    }
}

// A list reply of another shape gives an empty "transactionSummary".
TEST_F(GandrelRefundHistoryTest, FetchTransactions_WrongShape_EmptySummary) {
    loopback->onRequest("reporting/list/4321", Reply::json(R"({"transactionSummary":{"uniqueRef":"U1"}})"));
    std::vector<platform::Dictionary> lists;
    endpoint()->fetchTransactions(platform::Value(std::int64_t{1}), std::nullopt, std::nullopt, std::nullopt,
                                  [&](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError>) { lists.push_back(std::move(list)); });
    // The wait also ends when no request is open any more. If the reply were dropped without
    // calling the handler, the test would go on to fail at the size check instead of waiting out
    // the 10 s.
    scheduler->runUntil([&] { return !lists.empty() || endpoint()->unansweredRequests() == 0; }, 10s);
    scheduler->runFor(2s);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_TRUE(lists[0].get("transactionSummary"));
    ASSERT_TRUE(lists[0].get("transactionSummary")->ifArray());
    EXPECT_TRUE(lists[0].get("transactionSummary")->ifArray()->empty());
}

// ---------------------------------------------------------------- cancel

// Cancel: pending status CANCELLED and stored, then the gateway terminal's cancel (whose notice 71 reaches listeners).
TEST_F(GandrelRefundHistoryTest, Cancel_GatewayTransaction_CancelledStoredAndGatewayCancelled) {
    auto t = sale("10.00");
    std::vector<int> messages;
    // A listener that records the gateway terminal's messages.
    struct Messages : TVXGandrelCoreAPIListener {
        std::vector<int>* out;
        void onMessage(int m) override { out->push_back(m); }
    };
    auto watcher = std::make_shared<Messages>();
    watcher->out = &messages;
    gateway().addListener(watcher);
    // The reader step is cancelled while the transaction's reader is connected, before the gateway's cancel.
    struct CountingWorkflow : trovix::TVXTransactionWorkflow {
        int cancels = 0;
        std::vector<int>* messages = nullptr;
        // Starts at a value the later check cannot accept, so the expected 0 can come only from a
        // real call of cancelTransaction.
        std::size_t messagesAtCancel = 99;
        void cancelTransaction() override {
            ++cancels;
            // Notes how many gateway messages had arrived when the reader step was cancelled. The
            // expected 0 shows that the gateway's notice 71 came after it.
            messagesAtCancel = messages->size();
        }
    };
    auto reader = std::make_shared<trovix::TrovixCardReader>();
    reader->setConnectionStatus(trovix::TrovixCardReader::kConnectionStatusConnected);
    t->setCardReader(reader);
    auto workflow = std::make_shared<CountingWorkflow>();
    workflow->messages = &messages;
    t->setTransactionWorkflow(workflow);
    t->cancel();
    EXPECT_EQ(workflow->cancels, 1);
    EXPECT_EQ(workflow->messagesAtCancel, 0u);
    t->setTransactionWorkflow(nullptr);
    EXPECT_EQ(t->pendingStatus(), TVXTransactionStatus::CANCELLED);
    // The test itself does not persist the transaction, so the single row found here was written
    // by cancel().
    auto stored = store->fetchAllTransactions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->pendingStatus(), TVXTransactionStatus::CANCELLED);
    scheduler->runFor(1s);
    EXPECT_EQ(messages, std::vector<int>{71});
    // Any argument, none included, cancels the same way.
    endpoint()->cancelTransaction(nullptr);
    scheduler->runFor(1s);
    EXPECT_EQ(messages, (std::vector<int>{71, 71}));
    // The watcher holds a raw pointer to the local messages vector, so it must leave the gateway's
    // list before the vector goes out of scope.
    gateway().removeListener(watcher);
}

// The requests a cancel drops end once each: the one the gateway terminal had not taken up and those the
// endpoint held end with no response and 11012; a request that reads messages answers as for 71.
TEST_F(GandrelRefundHistoryTest, Cancel_RequestsNotRun_EachEndedOnce) {
    // Neither of the first two sales reaches the gateway, so this reply is still unused when the
    // third sale asks for it.
    loopback->onRequest("payment/sale", Reply::sale("A", "GW-1", "10.00"));
    std::vector<GatewayAnswer> first, second;
    std::vector<int> updateMessages;
    endpoint()->submitTransaction(sale(), GandrelTest::recordInto(first));
    endpoint()->submitTransaction(sale(), GandrelTest::recordInto(second));
    TVXGandrelEndpoint::Request update;
    update.actionKey = TVXGandrelCoreAPIListener::kActionUpdateTerminal;
    update.handlers.emplace_back(TVXGandrelCoreAPIListener::Callback::onMessage,
                                 [&](TVXGandrelCoreAPIListener&, const TVXGandrelCoreAPIListener::Arguments& a) {
                                     updateMessages.push_back(a.number);
                                 });
    // Sends nothing on purpose. This request can then end only through its message handler or
    // through interrupt.
    update.send = [](trovix::GDRLTerminal&) {};
    // -1 marks the interrupt path. The expected {71} therefore shows that the handler got the
    // message and that interrupt was not called as well.
    update.interrupt = [&](std::shared_ptr<TVXMeaningfulError>) { updateMessages.push_back(-1); };
    endpoint()->runRequest(update);
    // The scheduler has not run yet, so one sale is waiting at the gateway terminal, and the
    // second sale and the update are held behind it by the endpoint.
    EXPECT_EQ(endpoint()->unansweredRequests(), 3u);
    const auto before = listeners();
    endpoint()->cancelTransaction(nullptr);
    // Three seconds are more than the 1 s a listener stays filed after its request has ended, so
    // the listener count below is final.
    scheduler->runFor(3s);
    for (auto* answers : {&first, &second}) {
        ASSERT_EQ(answers->size(), 1u);
        EXPECT_FALSE((*answers)[0].response);
        ASSERT_TRUE((*answers)[0].error);
        EXPECT_EQ((*answers)[0].error->code(), 11012);
    }
    EXPECT_EQ(updateMessages, std::vector<int>{71});
    EXPECT_TRUE(requestsTo("payment/sale").empty());
    EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
    EXPECT_EQ(listeners(), before - 1) << "the dropped request's listener goes";

    // The endpoint serves the next request as usual.
    std::vector<GatewayAnswer> third;
    endpoint()->submitTransaction(sale(), GandrelTest::recordInto(third));
    runUntilCount(third.size(), 1);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_TRUE(third[0].response);
}

// A transaction's cancel ends only its own requests: another sale's receipt behind the same running sale keeps
// its place and runs, and the running sale of a third transaction is answered as usual.
TEST_F(GandrelRefundHistoryTest, Cancel_OneTransaction_OthersRequestsKeepTheirPlaceAndRun) {
    // The 300 ms delay keeps this sale running while the two receipts are queued and one of them
    // is cancelled.
    loopback->onRequest("payment/sale", Reply::sale("A", "GW-3", "10.00").after(300ms));
    loopback->onRequest("payment/updateTransaction", Reply::update("A", "OK"));
    std::vector<GatewayAnswer> running;
    endpoint()->submitTransaction(sale(), GandrelTest::recordInto(running));
    scheduler->runUntil([&] { return !requestsTo("payment/sale").empty(); }, 10s);
    auto cancelled = sale("4.00"), other = sale("5.00");
    cancelled->setExternalID(std::string("GW-C"));
    other->setExternalID(std::string("GW-O"));
    std::vector<bool> cancelledAnswers, otherAnswers;
    endpoint()->sendReceiptForTransaction(cancelled, std::nullopt, std::nullopt,
                                          [&](bool ok, std::shared_ptr<TVXMeaningfulError>) { cancelledAnswers.push_back(ok); });
    endpoint()->sendReceiptForTransaction(other, std::nullopt, std::nullopt,
                                          [&](bool ok, std::shared_ptr<TVXMeaningfulError>) { otherAnswers.push_back(ok); });
    // Passing a transaction limits the cancel to the requests of that transaction. With nullptr,
    // as in the tests around this one, the held requests of every transaction are dropped.
    endpoint()->cancelTransaction(cancelled);
    runUntilCount(otherAnswers.size(), 1);
    scheduler->runFor(2s);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(running[0].response);
    EXPECT_EQ(cancelledAnswers, std::vector<bool>{false});
    EXPECT_EQ(otherAnswers, std::vector<bool>{true});
    const auto updates = requestsTo("payment/updateTransaction");
    // A receipt goes out as payment/updateTransaction. One request, and that one naming GW-O,
    // shows that the cancelled receipt was taken out of the queue before it could be sent.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].body.find("GW-O"), std::string::npos);
    EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
}

// A request already running when the cancel comes is answered as usual; the one held behind it ends with 11012.
TEST_F(GandrelRefundHistoryTest, Cancel_RequestRunning_AnsweredAsUsual) {
    loopback->onRequest("payment/sale", Reply::sale("A", "GW-2", "10.00").after(300ms));
    std::vector<GatewayAnswer> running, held;
    endpoint()->submitTransaction(sale(), GandrelTest::recordInto(running));
    endpoint()->submitTransaction(sale(), GandrelTest::recordInto(held));
    // The cancel must wait until the gateway has received the sale. A sale that has not been taken
    // up yet would be dropped with 11012, as in Cancel_RequestsNotRun_EachEndedOnce.
    scheduler->runUntil([&] { return !requestsTo("payment/sale").empty(); }, 10s);
    endpoint()->cancelTransaction(nullptr);
    runUntilCount(running.size(), 1);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(running[0].response);
    EXPECT_FALSE(running[0].error);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(held[0].error);
    EXPECT_EQ(held[0].error->code(), 11012);
    // The held sale ended inside the endpoint, so the gateway has seen the running one only.
    EXPECT_EQ(requestsTo("payment/sale").size(), 1u);
}

}  // namespace
}  // namespace gandreltest
