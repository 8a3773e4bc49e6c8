// Fund, bank account, customer and member listings through the generic
// request, over HTTPS from the loopback platform's own coding.
#include "Mobrel/DataObjects/MobrelAccount.h"
#include "Mobrel/DataObjects/MobrelCustomer.h"
#include "Mobrel/DataObjects/MobrelFund.h"
#include "Mobrel/DataObjects/MobrelMember.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelRequest.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformResources.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatform;
using simulators::SimulatedPlatformResources;

// Runs real HTTPS requests against a loopback server. `list` scripts an answer, loads it through a
// request for the given model and hands back the two records for the test to check.
class MobrelResourceListingTest : public testing::PinnedDeviceTest {
protected:
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        // The client is given the server's own certificate as trusted, so the HTTPS connection to
        // the loopback server can be verified.
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server.trustedCertificatePem()}));
        MobrelSetTestMode(false);
        // Requests build their URL from this setting, so it has to name the running server before
        // the first load.
        MobrelSetAPIHostname(server.hostName());
    }
    void TearDown() override {
        server.stop();
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }

    // The records of one listing of `Model` from the scripted answer.
    template <class Model>
    std::vector<std::shared_ptr<Model>> list(const std::string& path, const std::string& answer) {
        // The answer is scripted before the load starts, or the server would have nothing to give
        // for this path.
        server.onRequest("GET", path, SimulatedPlatform::Reply::json(200, answer));
        int calls = 0;
        typename MobrelRequest<Model>::Records records;
        // The request is a temporary that ends with this statement; the load in flight keeps it
        // alive. The lambda may capture locals by reference because the scheduler runs to idle
        // before `list` returns.
        MobrelRequest<Model>::init(std::make_shared<Model>())->load([&](auto got, auto, auto errors) {
            ++calls;
            records = std::move(got);
            EXPECT_FALSE(errors);
        });
        scheduler->runUntilIdle();
        EXPECT_EQ(calls, 1);
        // The server still remembers requests from earlier listings in the same test, so the
        // latest one is checked.
        EXPECT_EQ(server.requests().back().path, path);
        // A fatal ASSERT is not possible in a function returning a value. The empty list makes the
        // caller's size check stop the test before it indexes.
        if (!records || records->size() != 2) {
            ADD_FAILURE() << "no listing of two from " << path;
            return {};
        }
        return *records;
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    SimulatedPlatform server;
};

// Each of the four listings reads both of its records, in the forms the platform sends.
TEST_F(MobrelResourceListingTest, Load_FourResources_ReadEveryRecord) {
    const auto funds = list<MobrelFund>("/funds", SimulatedPlatformResources::fundListing());
    ASSERT_EQ(funds.size(), 2u);
    EXPECT_EQ(funds[0]->entity()->name(), "Shop Ltd");
    EXPECT_EQ(funds[0]->pending(), "250");
    EXPECT_EQ(funds[0]->total(), 4350);
    EXPECT_EQ(funds[1]->entity()->id(), "e2");
    // The second fund has no pending amount, and that reads as absent, not as zero.
    EXPECT_FALSE(funds[1]->pending());
    EXPECT_EQ(funds[1]->inactive(), true);

    const auto accounts = list<MobrelAccount>("/accounts", SimulatedPlatformResources::accountListing());
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0]->account()->method(), MobrelAccountMethod::checkingAccount);
    // The routing number is text, so its leading zero survives, as it does for the zip "02134"
    // below.
    EXPECT_EQ(accounts[0]->account()->routing(), "021000021");
    EXPECT_EQ(accounts[0]->status(), MobrelAccountStatus::verified);
    EXPECT_FALSE(accounts[1]->account());
    EXPECT_EQ(accounts[1]->status(), MobrelAccountStatus::ready);
    EXPECT_EQ(accounts[1]->primary(), true);

    const auto customers = list<MobrelCustomer>("/customers", SimulatedPlatformResources::customerListing());
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_EQ(customers[0]->zip(), "02134");
    EXPECT_EQ(customers[0]->login()->id(), "l1");
    EXPECT_EQ(customers[1]->merchant()->dba(), "Shop");

    const auto members = list<MobrelMember>("/members", SimulatedPlatformResources::memberListing());
    ASSERT_EQ(members.size(), 2u);
    // `dob` is read as an integer, not as a date or text; the second member has none.
    EXPECT_EQ(members[0]->dob(), 19800102);
    EXPECT_EQ(members[0]->ownership(), 60);
    EXPECT_EQ(members[0]->merchant()->id(), "m1");
    EXPECT_FALSE(members[1]->dob());
    EXPECT_EQ(members[1]->primary(), true);
    EXPECT_EQ(members[1]->first(), "Charles");
}

}  // namespace
}  // namespace mobrel
