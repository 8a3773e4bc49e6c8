// The follow-ups of a finished gateway transaction (receipt, tip adjustment,
// signature) and the endpoint's transaction updates behind them: the update
// each one queues, how its answers end it, the transaction and the store
// afterwards, the listener's removal; the gateway terminal singleton behind
// the scripted connector.
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"
#include "Trovix/Core/Components/TVXDrawPath.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"
#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"
#include "Trovix/Gandrel/GandrelFixture.h"

namespace gandreltest {
namespace {

using trovix::CoreResponse;
using trovix::CoreSignature;
using trovix::CoreUpdate;
using trovix::TVXDrawPath;
using trovix::TVXSignature;
using trovix::TVXTipLineItem;
using trovix::TVXTransactionStatus;

// Runs follow-ups without a network: replies are scripted on the recording connector first, then a
// transaction or endpoint method is called, and the virtual scheduler is run to deliver the
// answer. The checks read the handler's answers, the requests the connector recorded, the stored
// row and the gateway terminal's listener list. Both answers and connector->calls grow through a
// test, so loops clear them or compare counts. How far the clock is moved matters: some checks
// look just before and just after a listener is removed.
struct Answer {
    bool ok;
    std::shared_ptr<TVXMeaningfulError> error;
};

// The code decides between acceptance and rejection. On a rejected tip the description comes back
// as both the message and the detail of the error.
std::shared_ptr<CoreResponse> updateResponse(const std::string& code, const std::string& description) {
    auto r = std::make_shared<CoreResponse>();
    r->setCode(code);
    r->setDescriptionCode(description);
    return r;
}

// Fixed makes the amount an absolute sum: "2.00" on a sale of 10.00 gives 12.
std::shared_ptr<TVXTipLineItem> tipItem(const std::string& amount) {
    return std::make_shared<TVXTipLineItem>(std::string("Tip"),
                                            std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString(amount)),
                                            trovix::TVXSurchargeCalculationMethod::Fixed);
}

// Builds one element of a captured drawing, normally with one of the three points set: start for
// pen down, move for drawing, end for pen up. The others stay nullopt, which is how the replay
// tells the kinds apart.
std::shared_ptr<TVXDrawPath> step(std::optional<platform::Point> start, std::optional<platform::Point> move,
                                  std::optional<platform::Point> end) {
    auto s = std::make_shared<TVXDrawPath>();
    s->setStart(start);
    s->setMove(move);
    s->setEnd(end);
    return s;
}

// Built on the reader run fixture because some tests call execute(), and a run left open must not
// reach the next test. Its SetUp also makes the terminal, so the tests here do not.
class GandrelFollowUpTest : public GandrelReaderRunFixture {
protected:
    // Appends each call, so a size of 1 proves that the handler ran exactly once.
    trovix::TVXSuccessHandler record() {
        return [this](bool ok, std::shared_ptr<TVXMeaningfulError> e) { answers.push_back({ok, std::move(e)}); };
    }
    // An approved sale of 10.00 the gateway knows as GW-7, in the store.
    std::shared_ptr<TVXGandrelTransaction> approvedSale() {
        auto t = sale("10.00");
        t->setExternalID(std::string("GW-7"));
        t->setApprovedAmount(t->totalAmount());
        t->setCurrentStatus(trovix::TVXTransactionStatus::APPROVED);
        // Persisted last, so the row holds the reference, the amounts and the status. Changes a
        // test makes after this are absent from the store until something persists again, and
        // several tests use that to detect a write.
        t->persist();
        return t;
    }
    // Reads the row back from the store instead of trusting the object in hand. It gives null when
    // the row is missing or is of another type; t must already have an internal ID.
    std::shared_ptr<TVXGandrelTransaction> stored(const TVXGandrelTransaction& t) const {
        return std::dynamic_pointer_cast<TVXGandrelTransaction>(store->getTransactionWithId(*t.internalID()));
    }
    // Covers the calls recorded since the list was last cleared, so in a loop the count keeps
    // growing. Other operations, such as referenced refunds, are left out.
    std::vector<std::shared_ptr<CoreUpdate>> updatesSent() const {
        std::vector<std::shared_ptr<CoreUpdate>> updates;
        for (const auto& call : connector->calls)
            if (call.operation == "updateTransaction") updates.push_back(std::dynamic_pointer_cast<CoreUpdate>(call.request));
        return updates;
    }
    // Runs until the first answer, then for `after`.
    void settle(std::chrono::nanoseconds after = 2s) {
        // The 10 s bound lets a lost answer fail the size check that follows instead of running
        // on.
        scheduler->runUntil([this] { return !answers.empty(); }, 10s);
        // The default of 2 s also covers the receipt's listener, which goes 1 s after its answer.
        scheduler->runFor(after);
    }
    std::vector<Answer> answers;
};

// Each follow-up by the sale's state: an approved sale's goes out; any other state's is refused once, on a later
// turn, with 11030, nothing sent and the stored row unchanged.
TEST_F(GandrelFollowUpTest, FollowUps_BySaleState_SentOnlyWhenApproved) {
    enum class FollowUp { Tip, Signature, Receipt, Void, Refund };
    // Void and refund share one connector operation, so the number of the follow-up is added to
    // the trace to tell them apart.
    const std::pair<FollowUp, const char*> followUps[] = {
        {FollowUp::Tip, "updateTransaction"},       {FollowUp::Signature, "updateTransaction"},
        {FollowUp::Receipt, "updateTransaction"},   {FollowUp::Void, "requestReferencedRefund"},
        {FollowUp::Refund, "requestReferencedRefund"},
    };
    const TVXTransactionStatus states[] = {TVXTransactionStatus::APPROVED, TVXTransactionStatus::DECLINED,
                                           TVXTransactionStatus::FAILED, TVXTransactionStatus::REVERSED,
                                           TVXTransactionStatus::PENDING};
    int sales = 0;
    for (const auto state : states) {
        for (const auto& [followUp, operation] : followUps) {
            SCOPED_TRACE(std::to_string(static_cast<int>(state)) + " " + operation +
                         std::to_string(static_cast<int>(followUp)));
            // The checks on calls[0] and on an empty list must see this combination alone.
            connector->calls.clear();
            // Refused follow-ups leave their reply unused. As the reply is the same in each round,
            // a leftover changes nothing for a later one.
            connector->answer("updateTransaction", platform::Value(updateResponse("A", "OK")));
            answers.clear();
            auto t = approvedSale();
            // Five states by five follow-ups make 25 sales, GW-S1 to GW-S25. The host app's refund
            // is tied to its sale by this reference alone, so a shared one could lead it to an
            // earlier sale in another state.
            t->setExternalID("GW-S" + std::to_string(++sales));  // a sale of its own at the gateway
            t->setCurrentStatus(state);
            // approvedSale() stored the row as APPROVED under GW-7; this second write puts the
            // state under test and the new reference into the store.
            t->persist();
            std::vector<TVXTransactionStatus> statuses;
            std::shared_ptr<TVXMeaningfulError> refundError;
            switch (followUp) {
            case FollowUp::Tip: t->updateWithTipAdjustment(tipItem("2.00"), record()); break;
            // An empty signature object will do, as it is the missing object that is refused with
            // 11024.
            case FollowUp::Signature: t->updateWithSignature(std::make_shared<TVXSignature>(), record()); break;
            case FollowUp::Receipt: t->sendReceiptToEmail(std::string("buyer@shop.test"), std::nullopt, record()); break;
            case FollowUp::Void:
            case FollowUp::Refund: {
                std::shared_ptr<trovix::TVXTransaction> back;
                if (followUp == FollowUp::Void) {
                    // The reversal is made from the sale object itself, while the refund below
                    // knows the sale just by its reference.
                    back = t->createReversal();
                } else {  // the host app's own refund of the stored sale
                    back = std::make_shared<trovix::TVXGandrelReferenceTransaction>(trovix::TVXTransactionType::REFUND);
                    back->setExternalID(t->externalID());
                    // Less than the sale's 10.00, so this is a partial refund.
                    back->setTotalAmount(trovix::TVXAmount::amountWithString("4.00"));
                }
                // execute reports a status where the other follow-ups report a bool. Turning it
                // into an Answer lets the checks below serve all five, and the raw status is kept
                // for the FAILED check.
                back->execute([&](TVXTransactionStatus status, std::shared_ptr<TVXMeaningfulError> error) {
                    statuses.push_back(status);
                    refundError = error;
                    answers.push_back({status == TVXTransactionStatus::APPROVED, error});
                });
                break;
            }
            }
            EXPECT_TRUE(answers.empty());  // never within the call
            // Long enough for the answer and for the removal of listeners, so nothing of this
            // round runs into the next.
            scheduler->runFor(5s);
            const bool approved = state == TVXTransactionStatus::APPROVED;
            // For an approved sale the check stops at the operation sent: no reply is scripted
            // here for requestReferencedRefund, so its outcome is not looked at.
            if (approved) {
                EXPECT_FALSE(connector->calls.empty());
                if (!connector->calls.empty()) {
                    EXPECT_EQ(connector->calls[0].operation, operation);
                }
                continue;
            }
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_FALSE(answers[0].ok);
            ASSERT_TRUE(answers[0].error);
            EXPECT_EQ(answers[0].error->code(), 11030);
            EXPECT_TRUE(connector->calls.empty());
            // Filled only by the void and the refund; a refusal reaches them as FAILED.
            if (!statuses.empty()) {
                EXPECT_EQ(statuses[0], TVXTransactionStatus::FAILED);
            }
            // Reloaded from the store, so a tip or a status written before the refusal would show
            // here.
            auto row = stored(*t);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->currentStatus(), state);
            EXPECT_EQ(row->totalAmount()->stringValue(), "10");
            EXPECT_TRUE(row->tipItems().empty());
        }
    }
}

// A receipt takes the stored e-mail alone (no phone stored), whatever the arguments; a "D" response still succeeds; the listener goes 1 s after.
TEST_F(GandrelFollowUpTest, SendReceipt_StoredEmailOnly_ArgumentsIgnoredAnyCodeSucceeds) {
    connector->answer("updateTransaction", platform::Value(updateResponse("D", "NOT FOUND")));
    auto t = approvedSale();
    t->setCustomerEmail(std::string("buyer@shop.test"));
    // Calls the endpoint directly, past the transaction's sendReceiptToEmail, which is the step
    // that takes over new contact data. The two arguments therefore leave no trace in the update.
    endpoint()->sendReceiptForTransaction(t, std::string("other@x.test"), std::string("5550100"), record());
    scheduler->runUntil([this] { return !answers.empty(); }, 10s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_FALSE(answers[0].error);
    const auto updates = updatesSent();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->uniqueRef(), std::optional<std::string>("GW-7"));
    EXPECT_EQ(updates[0]->email(), std::optional<std::string>("buyer@shop.test"));
    EXPECT_FALSE(updates[0]->mobile());
    EXPECT_FALSE(updates[0]->tipAdjustment());
    EXPECT_FALSE(updates[0]->signature());
    // Two listeners: the one that remains between updates and the one this receipt added.
    EXPECT_EQ(gateway().listenerList().size(), 2u);
    // At 999 ms the listener is still there; 2 ms later, at 1001 ms, the 1 s mark has passed and
    // it is gone.
    scheduler->runFor(999ms);
    EXPECT_EQ(gateway().listenerList().size(), 2u);
    scheduler->runFor(2ms);
    EXPECT_EQ(gateway().listenerList().size(), 1u);
}

// An empty e-mail and a phone keep the stored e-mail, replace the phone and reach the store before the update goes out.
TEST_F(GandrelFollowUpTest, SendReceiptToEmail_EmptyEmailAndPhone_KeepsEmailReplacesPhoneStoredFirst) {
    connector->answer("updateTransaction", platform::Value(updateResponse("A", "OK")));
    auto t = approvedSale();
    t->setCustomerEmail(std::string("buyer@shop.test"));
    t->setCustomerPhone(std::string("5550100"));
    std::optional<std::string> phoneInStore;
    // The hook runs while the connector takes the call, so it sees the store as it was when the
    // update went out. Without an earlier write phoneInStore would not hold the new number.
    connector->duringCall = [&](const RecordingRestConnector::Call& call) {
        if (call.operation != "updateTransaction") return;
        if (auto s = stored(*t)) phoneInStore = s->customerPhone();
    };
    // The sale was stored before either contact field was set, so "5550199" can reach the row only
    // through this call.
    t->sendReceiptToEmail(std::string(""), std::string("5550199"), record());
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(t->customerEmail(), std::optional<std::string>("buyer@shop.test"));
    EXPECT_EQ(t->customerPhone(), std::optional<std::string>("5550199"));
    EXPECT_EQ(phoneInStore, std::optional<std::string>("5550199"));
    const auto updates = updatesSent();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->email(), std::optional<std::string>("buyer@shop.test"));
    EXPECT_EQ(updates[0]->mobile(), std::optional<std::string>("5550199"));
}

// A refund's receipt takes the same road: the new phone stored, the update sent for its reference, YES.
TEST_F(GandrelFollowUpTest, SendReceiptToEmail_ReferenceTransaction_StoredAndSent) {
    connector->answer("updateTransaction", platform::Value(updateResponse("A", "OK")));
    auto refund = std::make_shared<trovix::TVXGandrelReferenceTransaction>(trovix::TVXTransactionType::VOID);
    refund->setExternalID(std::string("GW-9"));
    refund->setCurrentStatus(trovix::TVXTransactionStatus::APPROVED);  // the gateway took the void
    refund->setCustomerEmail(std::string("buyer@shop.test"));
    // An absent e-mail keeps the stored one, just as an empty one does.
    refund->sendReceiptToEmail(std::nullopt, std::string("5550199"), record());
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    // The test does not persist the refund itself, so a row found here was written by the receipt
    // call.
    auto kept = std::dynamic_pointer_cast<trovix::TVXGandrelReferenceTransaction>(
        store->getTransactionWithId(refund->internalID().value_or("")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->customerPhone(), std::optional<std::string>("5550199"));
    const auto updates = updatesSent();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->uniqueRef(), std::optional<std::string>("GW-9"));
    EXPECT_EQ(updates[0]->email(), std::optional<std::string>("buyer@shop.test"));
    EXPECT_EQ(updates[0]->mobile(), std::optional<std::string>("5550199"));
}

// The tip record: an item of 2.50 is a "FIXED_AMOUNT" 2.5; no item gives an empty record, attached all the same.
TEST_F(GandrelFollowUpTest, SubmitTipAdjustment_ItemOrNone_TipRecordAsTabled) {
    auto t = approvedSale();
    auto item = tipItem("2.50");
    // The endpoint is called without updateWithTipAdjustment, so the item and the tip amount are
    // put on the transaction by hand first.
    t->addTipItem(item);
    t->calculateTipAmount();
    endpoint()->submitTipAdjustment(item, t, record());
    endpoint()->submitTipAdjustment(nullptr, t, record());
    // No reply is scripted, as this test is about the records sent and not about how the updates
    // end.
    scheduler->runFor(3s);
    const auto updates = updatesSent();
    ASSERT_EQ(updates.size(), 2u);
    ASSERT_TRUE(updates[0]->tipAdjustment());
    EXPECT_EQ(updates[0]->uniqueRef(), std::optional<std::string>("GW-7"));
    EXPECT_EQ(updates[0]->tipAdjustment()->tipType(), std::optional<std::string>("FIXED_AMOUNT"));
    // 2.5 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ(updates[0]->tipAdjustment()->amount(), std::optional<double>(2.5));
    EXPECT_FALSE(updates[0]->tipAdjustment()->percentage());
    EXPECT_FALSE(updates[0]->tipAdjustment()->uid());
    EXPECT_FALSE(updates[0]->email());
    // The record itself must be present even without an item; only its fields are empty.
    ASSERT_TRUE(updates[1]->tipAdjustment());
    EXPECT_FALSE(updates[1]->tipAdjustment()->tipType());
    EXPECT_FALSE(updates[1]->tipAdjustment()->amount());
}

// 2.00 on 10.00: "A" raises total and approved amount to 12.00 and stores them; "D" and "a" fail with the reply's description and undo the tip.
TEST_F(GandrelFollowUpTest, UpdateWithTipAdjustment_Replies_AmountsAndRecordAsTabled) {
    struct Case {
        const char* code;
        bool ok;
    };
    // The lower-case "a" shows that the code is compared exactly: nothing but a capital "A"
    // accepts the tip.
    for (const auto& c : {Case{"A", true}, Case{"D", false}, Case{"a", false}}) {
        SCOPED_TRACE(c.code);
        answers.clear();
        connector->answer("updateTransaction", platform::Value(updateResponse(c.code, "TIP NOT ALLOWED")));
        auto t = approvedSale();
        t->updateWithTipAdjustment(tipItem("2.00"), record());
        // settle() is avoided because it would run 2 s on, past the removal of the listener that
        // is counted at the end of the case.
        scheduler->runUntil([this] { return !answers.empty(); }, 10s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ok, c.ok);
        // Read after the answer, so it shows what the outcome left behind: 12 after an acceptance,
        // 10 after a rejection.
        auto s = stored(*t);
        ASSERT_TRUE(s);
        if (c.ok) {
            EXPECT_FALSE(answers[0].error);
            EXPECT_EQ(t->totalAmount()->stringValue(), "12");
            EXPECT_EQ(t->approvedAmount()->stringValue(), "12");
            EXPECT_EQ(s->totalAmount()->stringValue(), "12");
            EXPECT_EQ(s->approvedAmount()->stringValue(), "12");
            EXPECT_EQ(t->tipItems().size(), 1u);
        } else {
            ASSERT_TRUE(answers[0].error);
            EXPECT_EQ(answers[0].error->source(), platform::Value("Update Transaction"));
            EXPECT_EQ(answers[0].error->message(), std::optional<std::string>("TIP NOT ALLOWED"));
            EXPECT_EQ(answers[0].error->detail(), std::optional<std::string>("TIP NOT ALLOWED"));
            EXPECT_EQ(answers[0].error->code(), 0);
            EXPECT_FALSE(answers[0].error->domain());
            // The tip is on the transaction while the update is out, so a rejection has to take
            // the item, the tip and the total back: 12 becomes 10 again.
            EXPECT_EQ(t->totalAmount()->stringValue(), "10");
            EXPECT_EQ(s->totalAmount()->stringValue(), "10");
            EXPECT_TRUE(t->tipItems().empty());
            EXPECT_FALSE(t->tip());
        }
        // The tip's listener goes 1 µs after the answer.
        EXPECT_EQ(gateway().listenerList().size(), 2u);
        scheduler->runFor(1us);
        EXPECT_EQ(gateway().listenerList().size(), 1u);
    }
}

// A tip given at authorisation, or a tip item, refuses the adjustment with 11025 and sends nothing.
TEST_F(GandrelFollowUpTest, UpdateWithTipAdjustment_TipAlreadyThere_11025NothingSent) {
    auto withTip = approvedSale();
    // Sets the amount without an item, the way a tip given at authorisation looks.
    withTip->setTip(std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("1.00")));
    auto withItem = approvedSale();
    // An item of 0.00 leaves the total at 10 and still blocks the adjustment: its presence counts,
    // not its amount.
    auto earlier = tipItem("0.00");
    withItem->addTipItem(earlier);
    for (const auto& t : {withTip, withItem}) {
        answers.clear();
        t->updateWithTipAdjustment(tipItem("2.00"), record());
        // A refusal needs no gateway round trip, so a few milliseconds are enough.
        scheduler->runFor(10ms);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].ok);
        ASSERT_TRUE(answers[0].error);
        EXPECT_EQ(answers[0].error->code(), 11025);
        EXPECT_EQ(answers[0].error->detail(), std::optional<std::string>("Tip Already provided during authorization"));
        EXPECT_EQ(t->totalAmount()->stringValue(), "10");
    }
    // Still the earlier item alone; the refused one was not added.
    EXPECT_EQ(withItem->tipItems().size(), 1u);
    EXPECT_TRUE(connector->calls.empty());
}

// The replay of a captured signature into the gateway's recorder, by its steps or else its path's points.
TEST_F(GandrelFollowUpTest, CreateSignature_StepsOrPath_ReplayAsTabled) {
    using P = platform::Point;
    const auto N = std::nullopt;
    // What the replay should record: the points, (0, 0) for each upTouch.
    struct Case {
        const char* name;
        // Typed as the base object because the conversion takes any object, which lets the table
        // include one that is not a signature and a null.
        std::shared_ptr<platform::Object> input;
        std::vector<float> xs, ys;
    };
    // Seven steps give seven entries. The pen-down and the moves keep their points, while each
    // pen-up is recorded as (0, 0) and not where it happened: (12, 22) and (31, 41) do not appear
    // a second time.
    auto twoStrokes = std::make_shared<TVXSignature>();
    twoStrokes->setSignaturePointsArray({step(P{10, 20}, N, N), step(N, P{11, 21}, N), step(N, P{12, 22}, N),
                                         step(N, N, P{12, 22}), step(P{30, 40}, N, N), step(N, P{31, 41}, N),
                                         step(N, N, P{31, 41})});
    auto onePoint = std::make_shared<TVXSignature>();
    auto pathOfOne = std::make_shared<platform::BezierPath>();
    // A path of a single point is recorded as that point, with no (0, 0) after it.
    pathOfOne->moveToPoint(P{5, 6});
    onePoint->setSignaturePath(pathOfOne);
    auto threePoints = std::make_shared<TVXSignature>();
    auto pathOfThree = std::make_shared<platform::BezierPath>();
    // The last point of a longer path serves as the pen-up: (5, 6) and (7, 8) are kept, and (9,
    // 10) turns into (0, 0).
    pathOfThree->moveToPoint(P{5, 6});
    pathOfThree->addLineToPoint(P{7, 8});
    pathOfThree->addLineToPoint(P{9, 10});
    threePoints->setSignaturePath(pathOfThree);
    // Steps win over the path.
    auto both = std::make_shared<TVXSignature>();
    both->setSignaturePointsArray({step(P{1, 2}, N, N)});
    both->setSignaturePath(pathOfThree);
    const std::vector<Case> cases = {
        {"two strokes", twoStrokes, {10, 11, 12, 0, 30, 31, 0}, {20, 21, 22, 0, 40, 41, 0}},
        {"path of one point", onePoint, {5}, {6}},
        {"path of three points", threePoints, {5, 7, 0}, {6, 8, 0}},
        {"steps before path", both, {1}, {2}},
        {"empty signature", std::make_shared<TVXSignature>(), {}, {}},
        {"not a signature", std::make_shared<TVXDrawPath>(), {}, {}},
        {"nothing", nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorded = TVXGandrelEndpoint::createSignatureFromSignatureObject(c.input);
        // The last three inputs still give a recorder, only with no points in it, so callers get
        // an object in every case listed.
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->sigX(), c.xs);
        EXPECT_EQ(recorded->sigY(), c.ys);
    }
}

// A signature update carries the converted signature and stores the transaction on the answer; a rejection gives the "Update Transaction" record.
TEST_F(GandrelFollowUpTest, UpdateWithSignature_Replies_SentStoredAndAnswered) {
    // The replies are used up in order: the first pass of the loop gets the "A", the second the
    // "D".
    connector->answer("updateTransaction", platform::Value(updateResponse("A", "OK")));
    connector->answer("updateTransaction", platform::Value(updateResponse("D", "BAD SIGNATURE")));
    auto captured = std::make_shared<TVXSignature>();
    captured->setSignaturePointsArray({step(platform::Point{10, 20}, std::nullopt, std::nullopt),
                                       step(std::nullopt, std::nullopt, platform::Point{10, 20})});
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        answers.clear();
        auto t = approvedSale();
        t->setCustomerPhone(std::string("5550100"));  // stored only with the answer
        t->updateWithSignature(captured, record());
        // The scheduler has not run since the call, so the row is still the one approvedSale()
        // wrote. The phone serves as a marker for the later write.
        EXPECT_FALSE(stored(*t)->customerPhone());
        settle(10ms);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ok, accepted);
        // Compares pointers: the transaction keeps the captured object itself, also after a
        // rejection.
        EXPECT_EQ(t->signature(), captured);
        // Holds in both passes. Unlike a rejected tip, a rejected signature is not undone, and the
        // transaction is stored either way.
        EXPECT_EQ(stored(*t)->customerPhone(), std::optional<std::string>("5550100"));
        if (!accepted) {
            ASSERT_TRUE(answers[0].error);
            EXPECT_EQ(answers[0].error->message(), std::optional<std::string>("BAD SIGNATURE"));
        }
    }
    const auto updates = updatesSent();
    ASSERT_EQ(updates.size(), 2u);
    ASSERT_TRUE(updates[0]->signature());
    // The pen-down at (10, 20) gives 10 and the pen-up gives 0.
    EXPECT_EQ(updates[0]->signature()->sigX(), (std::vector<float>{10, 0}));
    EXPECT_FALSE(updates[0]->tipAdjustment());
}

// Without a signature the update is refused with 11024 and nothing is sent.
TEST_F(GandrelFollowUpTest, UpdateWithSignature_None_11024NothingSent) {
    auto t = approvedSale();
    // The sale is approved, so the missing signature is the one reason left for a refusal.
    t->updateWithSignature(nullptr, record());
    scheduler->runFor(10ms);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    ASSERT_TRUE(answers[0].error);
    EXPECT_EQ(answers[0].error->code(), 11024);
    EXPECT_EQ(answers[0].error->detail(), std::optional<std::string>("Signature is missing"));
    EXPECT_TRUE(connector->calls.empty());
}

// proceed after a signature request with a signature stored: stored, sent, then APPROVED with the record received, also when the gateway rejects it.
TEST_F(GandrelFollowUpTest, Proceed_SignatureStored_SentThenApprovedWithRecord) {
    connector->answer("updateTransaction", platform::Value(updateResponse("A", "OK")));
    connector->answer("updateTransaction", platform::Value(updateResponse("D", "BAD SIGNATURE")));
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        auto t = approvedSale();
        // An empty handler is enough: the test plays the host app itself by setting the signature
        // and calling proceed.
        t->setOnSignatureRequired([] {});
        // Shared with the completion: it may come after an assertion ended the test early.
        auto completions =
            std::make_shared<std::vector<std::pair<TVXTransactionStatus, std::shared_ptr<TVXMeaningfulError>>>>();
        const auto& done = *completions;
        t->execute(
            [completions](TVXTransactionStatus s, std::shared_ptr<TVXMeaningfulError> e) { completions->emplace_back(s, e); },
            [](std::shared_ptr<trovix::TVXMeaningfulMessage>) {});
        // Fetched after execute(), as the test needs the workflow of the run just started.
        auto workflow = std::dynamic_pointer_cast<trovix::TVXDEROVTransactionWorkflow>(t->transactionWorkflow());
        ASSERT_TRUE(workflow);
        // Must be set before the result handler is called, for this is what makes the transaction
        // stop for a signature instead of completing.
        t->setCardholderVerificationMethod(trovix::TVXCardholderVerificationMethod::SIGNATURE);
        // Stands in for the card reader, which is not linked here: it reports a successful run
        // straight to the transaction.
        workflow->resultHandler()(true, nullptr);
        scheduler->runFor(10ms);
        // The sale is approved, but the completion is held back until the signature has been dealt
        // with.
        ASSERT_TRUE(done.empty());
        auto captured = std::make_shared<TVXSignature>();
        captured->setSignaturePointsArray({step(platform::Point{3, 4}, std::nullopt, std::nullopt)});
        t->setSignature(captured);
        t->setCustomerPhone(std::string("5550100"));
        // The list runs on over both passes, so the check below compares with this count: 0 before
        // the first pass, 1 before the second.
        const auto before = updatesSent().size();
        t->proceed();
        // Checked with no scheduler run in between, so the store is written within proceed itself,
        // before the gateway can answer.
        EXPECT_EQ(stored(*t)->customerPhone(), std::optional<std::string>("5550100"));
        t->proceed();  // a second call while the signature is out sends nothing more
        scheduler->runFor(2s);
        EXPECT_EQ(updatesSent().size(), before + 1);
        ASSERT_EQ(done.size(), 1u);
        // A rejected signature does not take back the approval; it only adds the error record as
        // the second value.
        EXPECT_EQ(done[0].first, TVXTransactionStatus::APPROVED);
        if (accepted) {
            EXPECT_FALSE(done[0].second);
        } else {
            ASSERT_TRUE(done[0].second);
            EXPECT_EQ(done[0].second->message(), std::optional<std::string>("BAD SIGNATURE"));
        }
    }
}

// The gateway terminal's notices: 19 (a settings update) is no answer, so the tip succeeds on its reply; 71 fails it with error 0's record; 20 succeeds; later answers reach no handler.
TEST_F(GandrelFollowUpTest, UpdateWithTipAdjustment_NoticesWhileWaiting_AsTabled) {
    struct Case {
        int notice;
        bool ok;
    };
    for (const auto& c : {Case{19, true}, Case{71, false}, Case{20, true}}) {
        SCOPED_TRACE(c.notice);
        answers.clear();
        // The replies are chosen so that the source of the outcome shows. Notice 20 comes with a
        // "D", so its success can only be the notice's; notice 71 comes with an "A", so its
        // failure is not the reply's.
        connector->answer("updateTransaction", platform::Value(updateResponse(c.notice == 20 ? "D" : "A", "X")));
        // Queues the notice while the connector is still taking the call, which puts it ahead of
        // the reply.
        connector->duringCall = [&](const RecordingRestConnector::Call& call) {
            if (call.operation == "updateTransaction")
                gateway().sendMessageToQueue(trovix::CoreRequestType::MESSAGE, "message", c.notice);
        };
        auto t = approvedSale();
        t->updateWithTipAdjustment(tipItem("2.00"), record());
        settle();
        // A second notice after the answer changes nothing.
        gateway().sendMessageToQueue(trovix::CoreRequestType::MESSAGE, "message", 71);
        scheduler->runFor(1s);
        // One answer in spite of a notice, a reply and a further notice: whichever ends the update
        // first closes it for the others.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ok, c.ok);
        // The failed case has its tip undone, and the later "A" does not bring it back.
        EXPECT_EQ(t->totalAmount()->stringValue(), c.ok ? "12" : "10");
        if (!c.ok) {
            ASSERT_TRUE(answers[0].error);
            EXPECT_EQ(answers[0].error->code(), trovix::TVXDEROVUtility::errorForCoreErrorType(0)->code());
            EXPECT_EQ(answers[0].error->source(), trovix::TVXDEROVUtility::errorForCoreErrorType(0)->source());
        }
        // The update is closed on both sides: the endpoint waits for nothing more, and the
        // terminal is back to its one lasting listener.
        EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
        EXPECT_EQ(gateway().listenerList().size(), 1u);
    }
}

// A gateway error ends each update with NO, the mapped record and its operation's error line, without the signature's text.
TEST_F(GandrelFollowUpTest, Updates_GatewayError_NoMappedRecordAndErrorLine) {
    auto t = approvedSale();
    t->setCustomerEmail(std::string("buyer@shop.test"));
    auto captured = std::make_shared<TVXSignature>();
    captured->setSignaturePointsArray({step(platform::Point{3, 4}, std::nullopt, std::nullopt)});
    // Pairs an update with the log line expected of it: the endpoint method's name, then the error
    // code and the text given to fail().
    struct Case {
        const char* line;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"-----> sendReceiptForTransaction Core Error 37 -- host said no",
         [&] { endpoint()->sendReceiptForTransaction(t, std::nullopt, std::nullopt, record()); }},
        {"-----> submitTipAdjustment Core Error 37 -- host said no",
         [&] { endpoint()->submitTipAdjustment(tipItem("2.00"), t, record()); }},
        {"-----> submitSignature Core Error 37 -- host said no",
         [&] { endpoint()->submitSignature(captured, t, record()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        answers.clear();
        // Scripted anew in each round, before the update starts, as each failure serves one call.
        connector->fail("updateTransaction", trovix::CoreErrorType(37), std::string("host said no"));
        c.run();
        settle();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].ok);
        ASSERT_TRUE(answers[0].error);
        // The code is mapped like a reader error of the same number, so the expected value comes
        // from the same lookup and not from a literal.
        EXPECT_EQ(answers[0].error->code(), trovix::TVXDEROVUtility::errorForCoreErrorType(37)->code());
        EXPECT_TRUE(logged(c.line));
    }
    // The receipt's address was sent to the gateway, yet it must not turn up in the log, even when
    // the update fails.
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("buyer@shop.test"), std::string::npos) << line;
}

}  // namespace
}  // namespace gandreltest
