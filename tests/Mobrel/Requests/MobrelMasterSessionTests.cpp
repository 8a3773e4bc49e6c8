// Login, session check and merchant lookup end to end: real HTTPS to the
// loopback platform, which answers from its own account model or a script.
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelMaster.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformAccounts.h"
#include "Simulators/SimulatedPlatformEnvelope.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatform;
using simulators::SimulatedPlatformAccounts;
using simulators::SimulatedPlatformEnvelope;

// The blank and the percent sign must reach the PASSWORD header unencoded.
constexpr const char* kPassword = "pw-Secret 7%";
constexpr const char* kSessionKey = "sk-5f1e&9";  // handed back by the login, whatever it holds
// The slash is encoded in a search term while the plus sign is not, so this key shows both in one
// request.
constexpr const char* kKnownKey = "sk-known+/42";

// Each helper below starts one operation, runs the virtual scheduler until idle and returns what
// the callback reported, so the tests read as plain sequential code.
class MobrelMasterSessionTest : public testing::PinnedDeviceTest {
protected:
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        // The server comes first: the client is built with its certificate and the settings take
        // its host name.
        server = std::make_unique<SimulatedPlatform>();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server->trustedCertificatePem()}));
        // In test mode the host name would get "test-" in front and no longer name the loopback
        // server.
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server->hostName());
    }
    void TearDown() override {
        // After each test of this fixture the captured console must hold none of the secrets.
        // "sk-known" is looked for as well, because the full key would not match a copy with its
        // slash encoded.
        const std::string text = console->text();
        for (const char* secret : {kPassword, kSessionKey, kKnownKey, "sk-known"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        server.reset();
        // The client and the scheduler are process-wide, so both return to their defaults before
        // the base puts back console, locale and time zone.
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }
    // Only bob's session holds kKnownKey, so a check of that key finds a session without a login
    // before it.
    void serveAccounts() {
        SimulatedPlatformAccounts()
            .addUser({"ada", kPassword, kSessionKey})
            .addUser({"bob", "y", kKnownKey})
            .serve(*server);
    }

    struct Login {
        int calls = 0;
        bool success = false;
        std::optional<std::string> key;
        // True when the callback ran inside the call itself, which is how input refused without a
        // request shows.
        bool beforeReturn = false;
    };
    Login login(const std::string& user, const std::string& password) {
        Login result;
        bool returned = false;
        // The callback writes to locals by reference, so it has to run before this helper returns;
        // running the scheduler until idle below sees to that.
        MobrelMaster::sharedInstance().validateLoginCredentials(user, password, [&](bool success, auto key) {
            ++result.calls;
            result.success = success;
            result.key = key;
            result.beforeReturn = !returned;
        });
        returned = true;
        scheduler->runUntilIdle();
        return result;
    }
    // An empty result means that the callback did not run, which a comparison with false does not
    // accept as an answer.
    std::optional<bool> verify(const std::string& key, bool* beforeReturn = nullptr) {
        std::optional<bool> known;
        bool returned = false;
        MobrelMaster::sharedInstance().verifySessionKey(key, [&](bool answer) {
            // A second answer would find the first one already stored and fail here.
            EXPECT_FALSE(known);
            known = answer;
            if (beforeReturn) *beforeReturn = !returned;
        });
        returned = true;
        scheduler->runUntilIdle();
        return known;
    }
    struct Merchant {
        int calls = 0;
        bool success = false;
        std::optional<std::string> id, name;
    };
    Merchant merchant(const std::string& key) {
        Merchant result;
        MobrelMaster::sharedInstance().getMerchantId(key, [&](bool success, auto id, auto name) {
            ++result.calls;
            result.success = success;
            result.id = id;
            result.name = name;
        });
        scheduler->runUntilIdle();
        return result;
    }

    // Installed while the fixture is being constructed: after the reset that precedes each test,
    // which would remove it again, and before SetUp.
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::unique_ptr<SimulatedPlatform> server;
};

// Logging in: the key comes back and the session key setting is left empty.
TEST_F(MobrelMasterSessionTest, Login_KnownUser_KeyBackSettingEmpty) {
    serveAccounts();
    // An old key is set so that the empty setting below proves that the login clears it.
    MobrelSetSessionKey("old");
    const auto result = login("ada", kPassword);
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.key, kSessionKey);
    EXPECT_EQ(MobrelGetSessionKey(), "");
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/sessions");
    EXPECT_EQ(requests[0].body, "{}");
    // Comparing the full list of values also proves that the header was sent just once.
    EXPECT_EQ(requests[0].headerValues("USERNAME"), std::vector<std::string>{"ada"});
    EXPECT_EQ(requests[0].headerValues("PASSWORD"), std::vector<std::string>{kPassword});
    // The setting is emptied before the request is built, not only after the answer: "old" is not
    // sent.
    EXPECT_EQ(requests[0].headerValues("SESSIONKEY"), std::vector<std::string>{""});

    // A user name of one blank is sent as given (to the HTTP client: on the
    // wire a value of blanks reads as empty).
    auto fake = std::make_shared<platform::FakeHttpClient>();
    platform::HttpClient::setCurrent(fake);
    // Only the single completion matters here; whether this login succeeds is left open.
    EXPECT_EQ(login(" ", "x").calls, 1);
    ASSERT_EQ(fake->requests().size(), 1u);
    // Kept in a local so that begin and end below belong to the same container.
    const auto headers = fake->requests()[0].headers;
    EXPECT_EQ(std::count(headers.begin(), headers.end(), std::pair<std::string, std::string>("USERNAME", " ")), 1);
    // The real client has to come back, or the refused login below would go to the fake and not to
    // the server.
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
        platform::CurlHttpClient::Settings{std::chrono::seconds(60), server->trustedCertificatePem()}));
    // Wrong credentials: a 401 with an error list.
    const auto refused = login("ada", "wrong");
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.key);
}

// Empty input fails before the call returns, with nothing sent and the setting unchanged.
TEST_F(MobrelMasterSessionTest, EmptyInput_AnyOperation_FailsAtOnce) {
    serveAccounts();
    MobrelSetSessionKey("old");
    // Each pair has just one empty half, so either one alone must be enough to refuse the login.
    for (const auto& [user, password] : {std::pair("", kPassword), std::pair("ada", "")}) {
        const auto result = login(user, password);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.beforeReturn);
        // Holds only if there is neither success nor a key.
        EXPECT_FALSE(result.success || result.key);
    }
    // Besides the empty key, these hold the characters that have a meaning in a search such as
    // "key[equals]=...", where they could end the term or start another.
    for (const char* key : {"", "a&b", "a=b", "a[b", "a]b"}) {
        SCOPED_TRACE(key);
        bool beforeReturn = false;
        EXPECT_EQ(verify(key, &beforeReturn), false);
        EXPECT_TRUE(beforeReturn);
    }
    const auto none = merchant("");
    EXPECT_EQ(none.calls, 1);
    EXPECT_FALSE(none.success || none.id || none.name);
    // The helpers have run the scheduler until idle, so a request sent by mistake would have been
    // counted by now.
    EXPECT_EQ(server->requestCount(), 0u);
    // A login that goes through empties the setting, so "old" shows that the input check comes
    // before that step.
    EXPECT_EQ(MobrelGetSessionKey(), "old");
}

// The session check searches the sessions by the encoded key and stores the key whatever the answer.
TEST_F(MobrelMasterSessionTest, VerifySessionKey_KnownAndUnknown_TrueOrFalse) {
    serveAccounts();
    EXPECT_EQ(verify(kKnownKey), true);
    EXPECT_EQ(MobrelGetSessionKey(), kKnownKey);
    // A key without a session gives a plain false, and the setting still changes to it.
    EXPECT_EQ(verify("sk-unknown"), false);
    EXPECT_EQ(MobrelGetSessionKey(), "sk-unknown");
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/sessions");
    // The key travels in the SEARCH header and the target has no query. Of "sk-known+/42" only the
    // slash changes, to %2F.
    EXPECT_EQ(requests[0].header("SEARCH"), "key[equals]=sk-known+%2F42");
    // The key being checked is already the session key of its own request, here unencoded, so it
    // is stored before sending.
    EXPECT_EQ(requests[0].header("SESSIONKEY"), kKnownKey);
    EXPECT_EQ(requests[1].header("SEARCH"), "key[equals]=sk-unknown");
}

// The merchant lookup: one GET with the expansion and the search; the name from the dba or the entity.
TEST_F(MobrelMasterSessionTest, GetMerchantId_Merchants_IdAndName) {
    struct Case {
        const char* scenario;
        std::vector<SimulatedPlatformAccounts::Merchant> merchants;
        bool success;
        std::optional<std::string> id, name;
    };
    // A dba with text wins, then the entity name; with neither, an empty dba gives "" and a
    // missing one gives no name. Only the first record counts: if it lacks an id the lookup fails,
    // though M3 behind it has one.
    const Case cases[] = {
        {"dba wins", {{"M1", "Corner Shop", "Acme Inc", false}}, true, "M1", "Corner Shop"},
        {"empty dba, entity name", {{"M1", "", "Acme Inc", false}}, true, "M1", "Acme Inc"},
        {"empty dba, no entity name", {{"M1", "", {}, false}}, true, "M1", ""},
        {"no dba, no entity name", {{"M1", {}, {}, false}}, true, "M1", {}},
        {"inactive ones left out", {{"M0", "Old", {}, true}, {"M2", "New", {}, false}}, true, "M2", "New"},
        {"first without an id", {{"", "A", {}, false}, {"M3", "B", {}, false}}, false, {}, {}},
        {"none", {}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // A new server for each row keeps merchants and request counts apart. The client and the
        // host name must be set again, because both belong to the server just replaced.
        server = std::make_unique<SimulatedPlatform>();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server->trustedCertificatePem()}));
        MobrelSetAPIHostname(server->hostName());
        SimulatedPlatformAccounts accounts;
        for (const auto& m : c.merchants) accounts.addMerchant(m);
        accounts.serve(*server);
        const auto result = merchant(kKnownKey);
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.id, c.id);
        EXPECT_EQ(result.name, c.name);
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/merchants?expand[entity][]&");
        // Leaving out inactive merchants is asked of the platform in the request itself.
        EXPECT_EQ(requests[0].header("SEARCH"), "inactive[equals]=0");
        EXPECT_EQ(requests[0].header("SESSIONKEY"), kKnownKey);
    }
}

// Unhappy replies reach all three operations as failures, each completing once.
TEST_F(MobrelMasterSessionTest, UnhappyReplies_AllOperations_Fail) {
    const std::string errors = SimulatedPlatformEnvelope::errorList({{500, 1, "Internal", {}}});
    // The last reply is well formed and has the id S1 but no key: the login must fail for want of
    // the key, and the merchant lookup must not take S1 for a merchant.
    const std::pair<const char*, SimulatedPlatform::Reply> replies[] = {
        {"401", SimulatedPlatform::Reply::json(401, errors)},
        {"404", SimulatedPlatform::Reply::json(404, errors)},
        {"500", SimulatedPlatform::Reply::json(500, errors)},
        {"empty 200", SimulatedPlatform::Reply::empty(200)},
        {"garbage", SimulatedPlatform::Reply::garbage(200)},
        {"slow and refused", SimulatedPlatform::Reply::json(401, errors).after(std::chrono::milliseconds(150))},
        {"a session without a key",
         SimulatedPlatform::Reply::json(200, SimulatedPlatformEnvelope()
                                                 .data({R"({"id": "S1", "login": "L1", "creator": "c", "modifier": "m"})"})
                                                 .json())},
    };
    for (const auto& [scenario, reply] : replies) {
        SCOPED_TRACE(scenario);
        server = std::make_unique<SimulatedPlatform>();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server->trustedCertificatePem()}));
        MobrelSetAPIHostname(server->hostName());
        server->onRequest("POST", "/sessions", reply);
        server->onRequest("GET", "/merchants", reply);
        const auto loggedIn = login("ada", kPassword);
        EXPECT_EQ(loggedIn.calls, 1);
        EXPECT_FALSE(loggedIn.success || loggedIn.key);
        // The session check is left out for the reply that does hold a session record. The label
        // is compared as text, so renaming it in the table means renaming it here.
        if (std::string(scenario) != "a session without a key") {
            server->onRequest("GET", "/sessions", reply);
            EXPECT_EQ(verify(kKnownKey), false);
        }
        // Runs after the login and the check, so an earlier failure must not keep this operation
        // from completing.
        const auto found = merchant(kKnownKey);
        EXPECT_EQ(found.calls, 1);
        EXPECT_FALSE(found.success || found.id || found.name);
    }
}

}  // namespace
}  // namespace mobrel
