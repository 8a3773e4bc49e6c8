// Transaction and chargeback listings through the generic request, over
// HTTPS from the loopback platform's own coding.
#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelRequest.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformTransactions.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatform;
using simulators::SimulatedPlatformTransactions;

// Joins a real HTTPS client and an in-process server with a virtual scheduler, so that a listing
// runs through the actual network coding while the test decides when queued work is carried out.
class MobrelTxnListingTest : public testing::PinnedDeviceTest {
protected:
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        // The client is given the server's own certificate to trust; without it the HTTPS
        // connection to the loopback server could not be verified.
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server.trustedCertificatePem()}));
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server.hostName());
    }
    // The client and the scheduler are process-wide settings, so they are cleared here to keep one
    // test's objects from being used by the next.
    void TearDown() override {
        server.stop();
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }

    // Holds what the completion handed over. The call counter tells a completion that brought
    // nothing from one that never ran.
    template <class Model>
    struct Outcome {
        int calls = 0;
        typename MobrelRequest<Model>::Records records;
        std::shared_ptr<MobrelResponseDetails> details;
        typename MobrelRequest<Model>::Errors errors;
    };
    // Starts the request and drives the scheduler until no work is left, so the result is complete
    // on return. The completion writes to a local by reference and must therefore have run before
    // this method ends.
    template <class Model>
    Outcome<Model> load() {
        Outcome<Model> outcome;
        MobrelRequest<Model>::init(std::make_shared<Model>())->load([&outcome](auto records, auto details, auto errors) {
            ++outcome.calls;
            outcome.records = std::move(records);
            outcome.details = std::move(details);
            outcome.errors = std::move(errors);
        });
        scheduler->runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    // Declared before the server, so it is destroyed after it.
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    SimulatedPlatform server;
};

// A transaction listing reads every transaction with its expanded payment, refunded transaction and batch.
TEST_F(MobrelTxnListingTest, LoadTxns_ExpandedListing_ReadsEveryTransaction) {
    server.onRequest("GET", "/txns", SimulatedPlatform::Reply::json(200, SimulatedPlatformTransactions::transactionListing(3)));
    const auto outcome = load<MobrelTxn>();
    ASSERT_TRUE(outcome.records);
    ASSERT_EQ(outcome.records->size(), 3u);
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const MobrelTxn& txn = *(*outcome.records)[n];
        EXPECT_EQ(txn.id(), "t" + std::to_string(n));
        EXPECT_EQ(txn.approved(), 1250);  // a number for even n, a text for odd n
        EXPECT_EQ(txn.status(), MobrelTxnStatus::captured);
        EXPECT_EQ(txn.terminalCapability(), "5");
        EXPECT_EQ(txn.payment()->method(), MobrelPaymentMethod::Visa);
        // The payment expanded inside a listed transaction has no id, while the one inside the
        // refunded transaction has "p0", so both shapes must be readable.
        EXPECT_FALSE(txn.payment()->id());
        EXPECT_EQ(txn.fortxn()->id(), "f" + std::to_string(n));
        EXPECT_EQ(txn.fortxn()->payment()->id(), "p0");
        EXPECT_EQ(txn.batch()->status(), MobrelBatchStatus::closed);
        EXPECT_EQ(txn.merchant()->id(), "m1");
        EXPECT_EQ(txn.fromtxn()->id(), "t0");
        EXPECT_TRUE(txn.captured());
    }
    EXPECT_EQ(outcome.details->requestID(), "sim");
    EXPECT_EQ(server.requests().front().path, "/txns");
}

// A chargeback listing reads when every chargeback names its merchant, and gives nothing when one does not.
TEST_F(MobrelTxnListingTest, LoadChargebacks_WithAndWithoutMerchant_ListOrNothing) {
    // The two replies for the same path are used in the order they are registered: the first load
    // gets the listing with merchants, the second the one without.
    server.onRequest("GET", "/chargebacks",
                     SimulatedPlatform::Reply::json(200, SimulatedPlatformTransactions::chargebackListing(true)));
    server.onRequest("GET", "/chargebacks",
                     SimulatedPlatform::Reply::json(200, SimulatedPlatformTransactions::chargebackListing(false)));
    const auto listed = load<MobrelChargeback>();
    ASSERT_TRUE(listed.records);
    ASSERT_EQ(listed.records->size(), 2u);
    EXPECT_EQ(listed.records->back()->txn()->id(), "t0");
    EXPECT_EQ(listed.records->back()->cycle(), "first");

    // One chargeback without a merchant discards the whole listing. Records, details and errors
    // are all absent, yet the completion still runs exactly once, which load() checks.
    const auto refused = load<MobrelChargeback>();
    EXPECT_FALSE(refused.records);
    EXPECT_FALSE(refused.details);
    EXPECT_FALSE(refused.errors);
}

}  // namespace
}  // namespace mobrel
