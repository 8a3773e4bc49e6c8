// The session resource: its members, its writer and the login request.
#include "Mobrel/DataObjects/MobrelSession.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformEnvelope;
using simulators::SimulatedPlatformObject;

// Checks how a session is read and written, and runs the login request end to end against a fake
// HTTP client. The reading test changes one member of a valid session at a time. The request test
// queues an answer, starts the login, lets the virtual scheduler run until idle, and only then
// looks at the callback's results and the recorded request. The HTTP client and scheduler are set
// as process-wide current objects, so that test clears both at its end.
class MobrelSessionTest : public testing::PinnedDeviceTest {};

// A session that reads without error. Each case replaces or removes a single member, so a failure
// can only come from that member.
SimulatedPlatformObject session() {
    SimulatedPlatformObject object;
    object.text("id", "S1").text("key", "k-1").text("login", "L1").text("creator", "c").text("modifier", "m");
    return object;
}

// "public" and the other flags, "login" and "key" in their forms.
TEST_F(MobrelSessionTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        bool reads;
        std::function<void(const MobrelSession&)> check;
    };
    // Builds a check for one expected value. The inner lambda copies expected, since it runs long
    // after this call has returned.
    const auto isPublic = [](std::optional<bool> expected) {
        return [expected](const MobrelSession& s) { EXPECT_EQ(s.publicSession(), expected); };
    };
    // Kept in a named string because the table below stores only its c_str() pointer, which must
    // stay valid until the loop is done.
    const std::string fullLogin = SimulatedPlatformObject::login("L2").text("username", "ada").json();
    // A flag has three outcomes: above zero is true, zero or below is false, and null or missing
    // is absent. A JSON boolean fails the session. A null key is merely absent, but a null or
    // missing login fails, since the login is required.
    const Case cases[] = {
        {"public", "2", true, isPublic(true)},
        {"public", "0", true, isPublic(false)},
        {"public", "-1", true, isPublic(false)},
        {"public", "null", true, isPublic(std::nullopt)},
        {"public", nullptr, true, isPublic(std::nullopt)},
        {"public", "true", false, {}},
        {"inactive", "1", true, [](const MobrelSession& s) { EXPECT_EQ(s.inactive(), true); }},
        {"frozen", "false", false, {}},
        {"key", "5", false, {}},
        {"key", "null", true, [](const MobrelSession& s) { EXPECT_FALSE(s.key()); }},
        {"login", "\"abc\"", true, [](const MobrelSession& s) {
             EXPECT_EQ(s.login()->id(), "abc");
             EXPECT_FALSE(s.login()->username());
         }},
        {"login", fullLogin.c_str(), true, [](const MobrelSession& s) { EXPECT_EQ(s.login()->username(), "ada"); }},
        {"login", nullptr, false, {}},
        {"login", "null", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = session();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelSession>(object.json());
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) {
            EXPECT_EQ(decoded.value->id(), "S1");
            c.check(*decoded.value);
        }
    }
}

// Written: exactly "key" for an empty session; flags only when present; the login by id.
TEST_F(MobrelSessionTest, Encode_Sessions_KeysAsGiven) {
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelSession())), nlohmann::json::parse(R"({"key": null})"));
    MobrelSession session("S1");
    // A flag set to false is still present and is written as 0. Only a flag that was never set is
    // left out.
    session.setInactive(false);
    // A login without an id leaves no "login" key in the output. The same session gains the key
    // once a login with an id replaces it.
    session.setLogin(std::make_shared<MobrelLogin>());
    EXPECT_EQ(nlohmann::json::parse(encode(session)), nlohmann::json::parse(R"({"key": null, "inactive": 0})"));
    session.setLogin(std::make_shared<MobrelLogin>("L1"));
    session.setPublicSession(true);
    session.setKey("k");
    EXPECT_EQ(nlohmann::json::parse(encode(session)),
              nlohmann::json::parse(R"({"login": "L1", "key": "k", "public": 1, "inactive": 0})"));
    EXPECT_EQ(session.methodPath(), "/sessions");
}

// The login request: "{}" posted to "/sessions" with the two headers as given; the first session comes back.
TEST_F(MobrelSessionTest, SessionFromLogin_Answers_FirstSessionOrAbsent) {
    // Must be in place before the request starts, because the answer is delivered only when
    // runUntilIdle is called on it.
    auto scheduler = platform::VirtualScheduler::install();
    auto client = std::make_shared<platform::FakeHttpClient>();
    platform::HttpClient::setCurrent(client);
    MobrelSetTestMode(false);
    MobrelSetAPIHostname("api.example.test");

    // The second session() call has its id overwritten with "S2", so the expected "S1" shows that
    // the first entry is the one handed back.
    const std::string two = SimulatedPlatformEnvelope()
                                .data({session().json(), session().text("id", "S2").json()})
                                .requestID("r1")
                                .json();
    // An answer with status 200 but no data and one error: the callback must get no session, yet
    // still the details and the error.
    const std::string none = SimulatedPlatformEnvelope().data({}).requestID("r2").responseErrors({{7, 1, "none", {}}}).json();
    struct Case {
        std::string body;
        std::optional<std::string> sessionID;
        std::optional<std::string> requestID;
        std::size_t errors;
    };
    for (const Case& c : {Case{two, "S1", "r1", 0}, Case{none, {}, "r2", 1}}) {
        // Drops what the previous round recorded, so the check for exactly one request below holds
        // in both rounds.
        client->clear();
        client->answerWith(platform::HttpOutcome::answered(200, testing::bytes(c.body)));
        int calls = 0;
        // The space and the percent sign would change if the values were trimmed or URL-encoded,
        // so they show that both headers carry the text untouched.
        MobrelSession::sessionFromLogin(" ", "pa ss%", [&](auto session, auto details, auto errors) {
            ++calls;
            EXPECT_EQ(session ? session->id() : std::nullopt, c.sessionID);
            ASSERT_TRUE(details);
            EXPECT_EQ(details->requestID(), c.requestID);
            // The error list may be null, which counts here as no errors.
            EXPECT_EQ(errors ? errors->size() : 0u, c.errors);
        });
        scheduler->runUntilIdle();
        EXPECT_EQ(calls, 1);
        const auto requests = client->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, platform::HttpMethod::Post);
        EXPECT_EQ(requests[0].url, "https://api.example.test/sessions");
        EXPECT_EQ(requests[0].body, testing::bytes("{}"));
        // Counts exact pairs of name and value, so a header that is sent twice fails just as a
        // missing one does.
        const auto has = [&](const std::string& name, const std::string& value) {
            return std::count(requests[0].headers.begin(), requests[0].headers.end(), std::pair(name, value)) == 1;
        };
        EXPECT_TRUE(has("USERNAME", " "));
        EXPECT_TRUE(has("PASSWORD", "pa ss%"));
    }
    // The password must not show up in the console output of either round.
    EXPECT_EQ(console->text().find("pa ss%"), std::string::npos);
    platform::HttpClient::setCurrent(nullptr);
    platform::Scheduler::setCurrent(nullptr);
}

}  // namespace
}  // namespace mobrel
