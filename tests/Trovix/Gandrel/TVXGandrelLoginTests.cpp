// The hosted login through the endpoint and the user, with the gateway SDK
// behind the scripted connector and the page in the scripted web view: how
// each login ends, the app route, overlapping logins, and gateway errors.
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Components/TVXWebView/TVXWebView.h"
#include "Trovix/Gandrel/LoginFixture.h"

namespace gandreltest {
namespace {

using platform::ScriptedFailure;
using platform::ScriptedPage;
using platform::ScriptedWebView;
using trovix::TVXGandrelUser;

constexpr const char* kPageURL =
    "https://gateway.test/authentication?terminalId=4321&redirectionURL=shopapp%3A%2F%2Fcom.example.shop"
    "&digest=D1GE5T0123456789";
constexpr const char* kSubmitURL = "https://gateway.test/authentication/submit";

class GandrelLoginTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        terminal = makeTerminal();
        user = TVXGandrelUser::createWithUsername(kLoginUsername, kLoginPassword);
    }
    std::vector<std::string> secrets() const override {
        auto out = LoginTest::secrets();
        out.push_back(kPageURL);
        out.push_back("D1GE5T0123456789");
        return out;
    }
    // The page plays `script`; the gateway gives the page address; the user logs in.
    void login(const std::function<void(ScriptedWebView&)>& script) {
        connector->answer("login", platform::Value(kPageURL));
        script(*page);
        user->authenticate(recordLogin());
        scheduler->runFor(5s);
    }
    std::string app(const std::string& query) const { return std::string(kAppUrl) + query; }

    std::shared_ptr<TVXGandrelTerminal> terminal;
    std::shared_ptr<TVXGandrelUser> user;
};

// The user is the terminal's user with the host app's scheme; the login asks the gateway with its URL and
// stores the token on both sides, YES once; the page got the values character for character.
TEST_F(GandrelLoginTest, Authenticate_PageSubmittedRedirected_TokenStoredYesOnce) {
    EXPECT_EQ(terminal->user(), user);
    EXPECT_EQ(user->appBundleUrlScheme(), kAppScheme);
    login([&](ScriptedWebView& v) {
        v.addPage(loginPage(kSubmitURL));
        v.addRedirect(app(std::string("?authenticationToken=") + kLoginToken +
                          "&validUntil=2027-01-02T03%3A04%3A05Z&userName=ann"));
    });
    ASSERT_EQ(connector->calls.size(), 1u);
    EXPECT_EQ(connector->calls[0].operation, "login");
    EXPECT_EQ(connector->calls[0].text, std::optional<std::string>(kAppUrl));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].ok);
    EXPECT_FALSE(logins[0].error);
    EXPECT_EQ(gateway().token(), std::optional<std::string>(kLoginToken));
    EXPECT_EQ(user->authenticationToken(), std::optional<std::string>(kLoginToken));
    EXPECT_EQ(user->authenticationExpiryDate(),
              trovix::NSDateHelper::mt_dateFromISOString(platform::Value("2027-01-02T03:04:05Z")));
    EXPECT_TRUE(user->authenticationExpiryDate());
    ASSERT_EQ(page->submissions().size(), 1u);
    EXPECT_EQ(page->submissions()[0].values.at("username"), kLoginUsername);
    EXPECT_EQ(page->submissions()[0].values.at("password"), kLoginPassword);
    EXPECT_FALSE(endpoint()->userLoginHandler());
    ASSERT_TRUE(endpoint()->webView());
    EXPECT_EQ(endpoint()->webView()->webview(), page);
    EXPECT_EQ(gateway().listenerList().size(), 1u);  // the login's listener is gone
}

// A page that takes the form and never sends the merchant back: the login ends (NO, 1517) once at the limit
// (120 s unless set), the page stopped; a redirect after that stores nothing.
TEST_F(GandrelLoginTest, Authenticate_PageNeverRedirects_1517OnceAtTheLimit) {
    ASSERT_EQ(endpoint()->loginLimit(), trovix::TVXGandrelEndpoint::kDefaultLoginLimit);
    login([&](ScriptedWebView& v) {
        v.addPage(loginPage(kSubmitURL));
        v.addPage({"<html><body>Please wait</body></html>", std::nullopt});  // and nothing more
    });
    scheduler->runFor(110s);
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(endpoint()->userLoginHandler());
    scheduler->runFor(10s);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_FALSE(logins[0].ok);
    ASSERT_TRUE(logins[0].error);
    EXPECT_EQ(logins[0].error->code(), 1517);
    EXPECT_FALSE(endpoint()->userLoginHandler());
    EXPECT_GE(page->stopLoadingCount(), 1);

    endpoint()->customApplication(nullptr, app(std::string("?authenticationToken=") + kLoginToken), {});
    scheduler->runFor(5s);
    EXPECT_EQ(logins.size(), 1u);
    EXPECT_FALSE(user->authenticationToken());
    EXPECT_FALSE(gateway().token());
}

// Every ending of a login: one call, the right flag and record, the handler cleared, a token only on success.
TEST_F(GandrelLoginTest, Authenticate_EndingsTable_OneCompletionEach) {
    struct Case {
        const char* name;
        std::function<void(ScriptedWebView&)> script;
        std::int64_t code;  // 0: success
        std::string detail;
        std::size_t submissions;
        bool expiry = false;
    };
    const std::string token = std::string("?authenticationToken=") + kLoginToken;
    const Case cases[] = {
        {"failed attempt on the first page",
         [](ScriptedWebView& v) { v.addPage({"<html>Attempts remaining: 2</html>", loginPage(kSubmitURL).form}); },
         1515, "Incorrect Credentials entered", 0},
        {"error redirect with a message",
         [&](ScriptedWebView& v) {
             v.addPage(loginPage(kSubmitURL));
             v.addRedirect(app("?isError=true&message=Bad+password"));
         },
         1517, "Bad password", 1},
        {"error redirect without a message",
         [&](ScriptedWebView& v) { v.addPage(loginPage(kSubmitURL)); v.addRedirect(app("?isError=true")); },
         1517, "Some Error Occurred. Please contact support.", 1},
        {"failing address with Authentication",
         [](ScriptedWebView& v) {
             v.addPage(loginPage(kSubmitURL));
             v.addFailure({"https://gateway.test/AuthenticationFailed", "Not found", -1100});
         },
         1516, "Check your username and password and try again", 1},
        {"failure without a failing address",
         [](ScriptedWebView& v) { v.addFailure({std::nullopt, "The Internet connection appears to be offline.", -1009}); },
         1517, "The Internet connection appears to be offline.", 0},
        {"failing address without Authentication",
         [](ScriptedWebView& v) { v.addFailure({"https://gateway.test/down", "Server not found", -1003}); },
         1517, "Server not found", 0},
        {"success redirect without a query",
         [&](ScriptedWebView& v) { v.addPage(loginPage(kSubmitURL)); v.addRedirect(kAppUrl); },
         1517, "Some Error Occurred. Please contact support.", 1},
        {"scheme in other letter case, taken by the web view",
         [&](ScriptedWebView& v) {
             v.addPage(loginPage(kSubmitURL));
             v.addRedirect("ShopApp://com.example.shop" + token + "&validUntil=2027-01-02T03%3A04%3A05Z");
         },
         0, "", 1, true},
        {"validUntil that is no date",
         [&](ScriptedWebView& v) {
             v.addPage(loginPage(kSubmitURL));
             v.addRedirect(app(token + "&validUntil=tomorrow%ZZ"));
         },
         0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = std::make_shared<ScriptedWebView>();
        logins.clear();
        gateway().setToken(std::nullopt);
        user->setAuthenticationToken(std::nullopt);
        user->setAuthenticationExpiryDate(platform::Date());
        login(c.script);
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_FALSE(endpoint()->userLoginHandler());
        EXPECT_EQ(page->submissions().size(), c.submissions);
        if (c.code == 0) {
            EXPECT_TRUE(logins[0].ok);
            EXPECT_FALSE(logins[0].error);
            EXPECT_EQ(gateway().token(), std::optional<std::string>(kLoginToken));
            EXPECT_EQ(user->authenticationToken(), std::optional<std::string>(kLoginToken));
            EXPECT_EQ(user->authenticationExpiryDate().has_value(), c.expiry);
            continue;
        }
        EXPECT_FALSE(logins[0].ok);
        ASSERT_TRUE(logins[0].error);
        EXPECT_EQ(logins[0].error->code(), c.code);
        EXPECT_EQ(logins[0].error->detail(), c.detail);
        EXPECT_EQ(logins[0].error->message(), "Unable to Login");
        EXPECT_EQ(logins[0].error->source(), platform::Value("User Login"));
        EXPECT_FALSE(gateway().token());
        EXPECT_FALSE(user->authenticationToken());
    }
}

// A gateway error before the page address: NO without a record, the core error line, no web view; the
// listener goes 5 ms later.
TEST_F(GandrelLoginTest, Authenticate_GatewayErrorBeforeAddress_NoWithoutRecord) {
    connector->fail("login", trovix::CoreErrorType(6), std::string("server unreachable"));
    user->authenticate(recordLogin());
    scheduler->runUntil([&] { return !logins.empty(); }, 5s);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_FALSE(logins[0].ok);
    EXPECT_FALSE(logins[0].error);
    EXPECT_FALSE(endpoint()->userLoginHandler());
    EXPECT_FALSE(endpoint()->webView());
    EXPECT_TRUE(page->loads().empty());
    EXPECT_TRUE(logged("-----> 😿 Core Error ")) << "no error line";
    EXPECT_TRUE(logged(" -- server unreachable"));
    EXPECT_EQ(gateway().listenerList().size(), 2u);
    scheduler->runFor(5ms);
    EXPECT_EQ(gateway().listenerList().size(), 1u);
    scheduler->runFor(5s);
    EXPECT_EQ(logins.size(), 1u);
}

// The app route: no login waiting, or a login whose form is not submitted yet, or another letter case, or no
// token: YES and nothing changes; once the form is submitted an exact redirect ends the login, once.
TEST_F(GandrelLoginTest, CustomApplication_Conditions_OnlyWaitingSubmittedLoginTakesToken) {
    const std::string redirect = app("?authenticationToken=APPROUTE-TOKEN&validUntil=2027-01-02T03%3A04%3A05Z");
    auto& route = *endpoint();
    EXPECT_TRUE(route.customApplication(nullptr, redirect, {}));
    EXPECT_FALSE(gateway().token());
    EXPECT_FALSE(user->authenticationToken());
    EXPECT_TRUE(logged("url: shopapp"));

    page->setLoadDelay(1s);
    connector->answer("login", platform::Value(kPageURL));
    page->addPage(loginPage(kSubmitURL));
    page->addRedirect(app(std::string("?authenticationToken=") + kLoginToken));
    user->authenticate(recordLogin());
    scheduler->runFor(500ms);  // address here, page not loaded
    ASSERT_TRUE(route.webView());
    EXPECT_TRUE(route.customApplication(nullptr, redirect, {}));
    EXPECT_FALSE(gateway().token());

    scheduler->runFor(1s);  // page filled and submitted, redirect under way
    ASSERT_EQ(page->submissions().size(), 1u);
    for (const std::string& refused : {std::string("ShopApp://com.example.shop?authenticationToken=APPROUTE-TOKEN"),
                                       std::string(kAppUrl) + "?userName=ann", std::string("other://x?authenticationToken=A")}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(route.customApplication(nullptr, refused, {}));
        EXPECT_TRUE(logins.empty());
        EXPECT_FALSE(gateway().token());
    }
    EXPECT_TRUE(route.customApplication(nullptr, redirect, {}));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].ok);
    EXPECT_EQ(gateway().token(), std::optional<std::string>("APPROUTE-TOKEN"));
    EXPECT_EQ(user->authenticationToken(), std::optional<std::string>("APPROUTE-TOKEN"));
    EXPECT_TRUE(user->authenticationExpiryDate());
    EXPECT_FALSE(route.userLoginHandler());

    // The web view's redirect, had it come, and a second app route call change nothing.
    EXPECT_TRUE(route.customApplication(nullptr, app("?authenticationToken=LATE"), {}));
    scheduler->runFor(5s);
    EXPECT_EQ(logins.size(), 1u);
    EXPECT_EQ(gateway().token(), std::optional<std::string>("APPROUTE-TOKEN"));
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("APPROUTE-TOKEN"), std::string::npos) << line;
}

// A second login while the first waits for its address: the first ends NO 1517 once, its late address is
// dropped, the second runs its page and succeeds.
TEST_F(GandrelLoginTest, Authenticate_SecondLoginWhileFirstWaits_FirstEndedOnceSecondSucceeds) {
    std::vector<LoginAnswer> first;
    connector->answer("login", platform::Value(kPageURL));
    connector->answer("login", platform::Value(kPageURL));
    page->addPage(loginPage(kSubmitURL));
    page->addRedirect(app(std::string("?authenticationToken=") + kLoginToken));
    user->authenticate([&](bool ok, std::shared_ptr<TVXMeaningfulError> e) { first.push_back({ok, std::move(e)}); });
    user->authenticate(recordLogin());
    EXPECT_TRUE(first.empty());  // never inside the call
    scheduler->runFor(5s);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].ok);
    ASSERT_TRUE(first[0].error);
    EXPECT_EQ(first[0].error->code(), 1517);
    EXPECT_EQ(first[0].error->detail(), "Some Error Occurred. Please contact support.");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].ok);
    EXPECT_EQ(page->loads().size(), 1u);
    EXPECT_EQ(connector->calls.size(), 2u);
    EXPECT_EQ(gateway().token(), std::optional<std::string>(kLoginToken));
}

}  // namespace
}  // namespace gandreltest

namespace gandreltest {
namespace {

// A new terminal set up while the page address is requested: the login ends once, NO with 11015.
TEST_F(GandrelLoginTest, Authenticate_NewSetUpWhileAddressRequested_EndedOnceWithInterrupted) {
    user->authenticate(recordLogin());  // the gateway answers nothing
    scheduler->runFor(1s);
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(endpoint()->userLoginHandler());
    auto second = makeTerminal();
    scheduler->runFor(5s);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_FALSE(logins[0].ok);
    ASSERT_TRUE(logins[0].error);
    EXPECT_EQ(logins[0].error->code(), 11015);
    EXPECT_FALSE(endpoint()->userLoginHandler());
}

}  // namespace
}  // namespace gandreltest
