// Operations that cannot go out still end, once, with the client's own
// error; a sale, refund or reader transaction that went out and got no answer
// ends with "Outcome unknown", never the plain failure. Real HTTPS to the
// loopback platform.
#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelError.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelMaster.h"
#include "Mobrel/Requests/MobrelRDRTransMgr.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatform;
using simulators::SimulatedPlatformEnvelope;
using simulators::SimulatedPlatformObject;
using Reply = SimulatedPlatform::Reply;

// Passed as the session key throughout, and distinctive enough for TearDown to search the console
// text for it.
constexpr const char* kKey = "sk-unsent-Secret";

// Reader transactions report to a delegate instead of a completion, so this counts both endings
// and keeps the last texts and status. The counts add up over a whole test; the other fields are
// overwritten by each report.
struct RecordingDelegate : MobrelRDRTransMgrDelegate {
    void didCompleteRDRTransaction(std::shared_ptr<MobrelTransResponse>, CoreStatus s) override {
        ++completed;
        status = s;
    }
    void didFailRDRTransaction(std::vector<std::string> e, CoreStatus s) override {
        ++failed;
        errors = std::move(e);
        status = s;
    }
    int completed = 0, failed = 0;
    std::vector<std::string> errors;
    CoreStatus status{99};
};

// What one operation told the app: how often, and the texts or records it gave.
struct Ending {
    // The texts and errors stay absent when an operation has no way to hand them over, which is
    // different from handing over an empty list.
    int calls = 0;
    bool success = false;
    std::optional<std::vector<std::string>> texts;
    std::optional<std::vector<MobrelError>> errors;
};

// Runs the operations against a loopback server through the process-wide singletons. Since those
// outlive each test, whatever SetUp installs in them is taken out again in TearDown.
class MobrelUnsentAndUnansweredTest : public testing::PinnedDeviceTest {
protected:
    // The server has to exist first, because both its certificate and its host name are read from
    // it below.
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        server = std::make_unique<SimulatedPlatform>();
        // A short time-out, so that an answer held back outlasts it.
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::milliseconds(700), server->trustedCertificatePem()}));
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server->hostName());
        MobrelRDRTransMgr::sharedInstance().setDelegate(delegate);
    }
    void TearDown() override {
        MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);
        // Checked after every test: whatever way the operations ended, the session key must not
        // have been written to the console.
        EXPECT_EQ(console->text().find(kKey), std::string::npos);
        server.reset();
        MobrelSetKeys(std::nullopt, std::nullopt);
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }

    // A sale that has already been settled, with an id, a merchant and an approved amount, used as
    // the starting point for refunds, follow-up listings and the eligibility check.
    static std::shared_ptr<MobrelTxn> settledSale() {
        auto txn = std::make_shared<MobrelTxn>("t1");
        txn->setMerchant(std::make_shared<MobrelMerchant>("m1"));
        txn->setType(MobrelTxnType::saleTransaction);
        txn->setStatus(MobrelTxnStatus::settled);
        txn->setApproved(5000);
        return txn;
    }
    // Sends one sale with typed-in card data and waits for its end by running the scheduler until
    // idle. The callback refers to the local result, so it has to run before the return.
    Ending keyedSale() {
        Ending e;
        MobrelMaster::sharedInstance().processTransaction(
            "m1", std::string(kKey), 10.0, 0.0825, std::nullopt, std::nullopt, 19.99, std::string("Ada Lovelace"),
            std::string("4111111111111111"), MobrelCCType::Visa, std::string("123"), std::string("1229"),
            std::string("10115"), [&e](bool success, auto, auto texts) {
                ++e.calls;
                e.success = success;
                e.texts = texts;
            });
        scheduler->runUntilIdle();
        return e;
    }
    Ending refund() {
        Ending e;
        MobrelMaster::sharedInstance().processRefund("m1", std::string(kKey), 5.0, settledSale(),
                                                     [&e](bool success, auto, auto texts) {
                                                         ++e.calls;
                                                         e.success = success;
                                                         e.texts = texts;
                                                     });
        scheduler->runUntilIdle();
        return e;
    }
    // The reader's form of a payment: encrypted track data and its ksn in place of a card number,
    // expiry and name.
    platform::Dictionary cardRecord() const {
        return platform::Dictionary{{"total", 10.0}, {"tax", 0.8}, {"tip", 0.0}, {"merchant", "m1"}, {"type", 2},
                                    {"payment", platform::Dictionary{{"track", "ENC"}, {"ksn", "FFFF01"}}}};
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::unique_ptr<SimulatedPlatform> server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// A broken host setting: every operation ends once, with "Invalid request URL" (or, where the operation hands on
// only a flag, false), and nothing reaches the platform.
TEST_F(MobrelUnsentAndUnansweredTest, BrokenHost_EveryOperation_EndsOnceNothingSent) {
    // Replaces the host name from SetUp while the server keeps running, so its request count can
    // later show that nothing was sent.
    MobrelSetAPIHostname("");
    const std::vector<std::string> invalidURL{"Invalid request URL"};
    auto& master = MobrelMaster::sharedInstance();
    // The callbacks write here by reference, so the map must stay alive until the scheduler has
    // run.
    std::map<std::string, Ending> endings;
    // For operations that report success and perhaps other values, which are ignored. The name is
    // copied into the callback because the string passed in is gone by the time the callback runs.
    const auto flag = [&](const std::string& name) {
        return [&endings, name](bool success, auto&&...) {
            ++endings[name].calls;
            endings[name].success = success;
        };
    };
    // For operations whose third argument is a list of error texts.
    const auto texts = [&](const std::string& name) {
        return [&endings, name](bool success, auto, auto t) {
            ++endings[name].calls;
            endings[name].success = success;
            endings[name].texts = t;
        };
    };
    // A listing reports no success flag, so the flag in its ending keeps its initial false.
    const auto listing = [&](const std::string& name) {
        return [&endings, name](auto, auto, auto errors) {
            ++endings[name].calls;
            endings[name].errors = errors;
        };
    };
    master.validateLoginCredentials("user", "password", flag("login"));
    master.verifySessionKey(kKey, flag("verify"));
    master.getMerchantId(kKey, flag("merchant"));
    master.processTransaction("m1", std::string(kKey), 10.0, 0.0, std::nullopt, std::nullopt, 10.0,
                              std::string("Ada Lovelace"), std::string("4111111111111111"), MobrelCCType::Visa,
                              std::string("123"), std::string("1229"), std::nullopt, texts("sale"));
    // This completion takes two arguments instead of three, so the helper for texts does not fit
    // and the callback is written out.
    master.addSignatureToTransaction(std::string("t1"), std::string("aW1n"), std::string(kKey),
                                     [&endings](bool success, auto t) {
                                         ++endings["signature"].calls;
                                         endings["signature"].success = success;
                                         endings["signature"].texts = t;
                                     });
    master.retrieveTransactionsFor("m1", 1, 10, listing("transactions"));
    master.processRefund("m1", std::string(kKey), 5.0, settledSale(), texts("refund"));
    master.retrieveSubsequentTransactionsFor("m1", kKey, settledSale(), listing("subsequent"));
    master.retrieveChargebacksFor(settledSale(), listing("chargebacks"));
    master.checkTXNRefundEligible(kKey, settledSale(), flag("eligible"));
    // Has no completion of its own; its ending is read from the delegate further down.
    MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(cardRecord(), kKey, "https://elsewhere.example");
    // All operations are started before the scheduler runs once for them together, so each must
    // end by itself without depending on the one before.
    scheduler->runUntilIdle();

    EXPECT_EQ(server->requestCount(), 0u);
    for (const char* name : {"login", "verify", "merchant", "sale", "signature", "transactions", "refund", "subsequent",
                             "chargebacks", "eligible"}) {
        SCOPED_TRACE(name);
        // Looking up a name that never reported creates an ending with zero calls, so a lost
        // completion fails the next check instead of going unnoticed.
        const Ending& e = endings[name];
        EXPECT_EQ(e.calls, 1);
        EXPECT_FALSE(e.success);
        if (e.texts) {
            EXPECT_EQ(*e.texts, invalidURL);
        }
        if (e.errors) {
            ASSERT_EQ(e.errors->size(), 1u);
            EXPECT_EQ(e.errors->front().code(), MobrelError::kInvalidRequestURL);
        }
    }
    // The loop checks texts and errors only where they are present. These two lines demand them
    // from the operations that can give them, so a missing error cannot slip through.
    for (const char* name : {"sale", "signature", "refund"}) EXPECT_TRUE(endings[name].texts) << name;
    for (const char* name : {"transactions", "subsequent", "chargebacks"}) EXPECT_TRUE(endings[name].errors) << name;
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(delegate->completed, 0);
    EXPECT_EQ(delegate->errors, invalidURL);
    EXPECT_EQ(delegate->status, transactionFailed);
}

// The platform takes the sale but its answer never comes (held past the client's time-out, or cut off): the keyed
// sale, the refund and the reader transaction each end once with "Outcome unknown", so that the app looks the
// transaction up instead of charging the card again. A listing that times out stays a plain failure.
TEST_F(MobrelUnsentAndUnansweredTest, SentButUnanswered_SaleRefundReader_OutcomeUnknownOnce) {
    // A well-formed answer with a new transaction's id and total. In the first round it is sent
    // too late, so only the delay stands between the sale and this answer.
    const std::string created =
        SimulatedPlatformEnvelope()
            .data({SimulatedPlatformObject().text("id", "t9").text("creator", "l1").integer("total", 1999).json()})
            .json();
    // Expects exactly one text that begins with the phrase; rfind with position 0 compares only
    // the start, so more words may follow it.
    const auto unknown = [](const std::optional<std::vector<std::string>>& texts) {
        return texts && texts->size() == 1 && texts->front().rfind("Outcome unknown", 0) == 0;
    };
    // The first reply waits 1500 ms against a client time-out of 700 ms; the second closes the
    // connection early.
    for (const Reply& reply : {Reply::json(200, created).after(std::chrono::milliseconds(1500)), Reply::closedEarly()}) {
        SCOPED_TRACE(reply.delay.count() ? "held past the time-out" : "cut off");
        // One reply for each of the three operations in this round, as all of them post to the
        // same path.
        server->onRequest("POST", "/txns", reply);
        server->onRequest("POST", "/txns", reply);
        server->onRequest("POST", "/txns", reply);
        // The server counts across both rounds, so the count is taken anew each time and exactly
        // three more requests are expected.
        const std::size_t before = server->requestCount();

        const Ending sale = keyedSale();
        EXPECT_EQ(sale.calls, 1);
        EXPECT_FALSE(sale.success);
        EXPECT_TRUE(unknown(sale.texts)) << (sale.texts && !sale.texts->empty() ? sale.texts->front() : "");

        const Ending back = refund();
        EXPECT_EQ(back.calls, 1);
        EXPECT_FALSE(back.success);
        EXPECT_TRUE(unknown(back.texts));

        // The delegate also lasts for both rounds: its failure count goes from 0 to 1 and then to
        // 2, so the check is on the increase. The increase also shows that the texts and status
        // below are from this round.
        const int failedBefore = delegate->failed;
        MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(cardRecord(), kKey, "https://elsewhere.example");
        scheduler->runUntilIdle();
        EXPECT_EQ(delegate->failed, failedBefore + 1);
        EXPECT_EQ(delegate->completed, 0);
        EXPECT_EQ(delegate->status, transactionFailed);
        EXPECT_TRUE(unknown(delegate->errors));
        // A silent retry after the lost answer would raise this count, and could charge or refund
        // the card twice.
        EXPECT_EQ(server->requestCount(), before + 3) << "each sent once, never again";
    }

    // Held back by the same 1500 ms, but reading a listing moves no money, so the time-out itself
    // is reported.
    server->onRequest("GET", "/txns", Reply::json(200, SimulatedPlatformEnvelope().json()).after(std::chrono::milliseconds(1500)));
    std::optional<std::vector<MobrelError>> errors;
    int calls = 0;
    MobrelMaster::sharedInstance().retrieveTransactionsFor("m1", 1, 10, [&](auto, auto, auto e) {
        ++calls;
        errors = e;
    });
    scheduler->runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(errors);
    ASSERT_EQ(errors->size(), 1u);
    // The time-out code reaches the app unchanged, not reworded as an unknown outcome.
    EXPECT_EQ(errors->front().code(), platform::HttpError::kTimedOut);
}

}  // namespace
}  // namespace mobrel
