// The hosted login's page automation against the scripted web view: filling
// and submitting, the redirects that end a login, failures, and the origin
// checks on credentials and redirects.
#include "Trovix/Core/Components/TVXWebView/TVXWebView.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/WebView/Fake/ScriptedWebView.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include <gtest/gtest.h>

namespace trovix {
namespace {

using namespace std::chrono_literals;
using platform::ScriptedFailure;
using platform::ScriptedForm;
using platform::ScriptedPage;
using platform::ScriptedWebView;

// The signature value in this address is one of the strings TearDown searches for, so writing the
// full address to the log or console fails the test that caused it.
constexpr const char* kLoginURL = "https://gateway.example/Login?returnUrl=myshop://login&signature=SIG0123456789";
// The port is written out here and left out of kLoginURL. originOf fills in 443 for https, so both
// addresses have the same origin.
constexpr const char* kSubmitURL = "https://gateway.example:443/Login/Submit";
constexpr const char* kToken = "TOKEN-7f3a9c";
constexpr const char* kScheme = "myshop";
// The quote, backslash, newline and U+2028 would end or change a JavaScript string literal if they
// were put into the fill script unescaped. The first test compares the submitted values with these
// strings exactly.
const std::string kPassword = "p'a\\ss\nw\u2028rd";
const std::string kUsername = "o'neil\\\n\u2028";

// The count is kept apart from the values because a second completion would overwrite them
// unnoticed; tests check calls first.
struct Outcome {
    int calls = 0;
    std::optional<platform::Dictionary> result;
    std::shared_ptr<TVXMeaningfulError> error;
};

// Each test scripts the answers on page, starts a login on webView and moves virtual time on with
// scheduler. The completion leaves its arguments in outcome.
class TVXWebViewTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::shared_ptr<ScriptedWebView> page = std::make_shared<ScriptedWebView>();
    std::shared_ptr<platform::CapturingLogDestination> log = std::make_shared<platform::CapturingLogDestination>();
    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
    std::shared_ptr<TVXWebView> webView;
    Outcome outcome;

    void SetUp() override {
        // The lambda reads page at the moment it is called, so a test can put in a new
        // ScriptedWebView and then create a TVXWebView that uses it. The factory has to be set
        // before webView is made.
        platform::WebView::setFactory([this] { return page; });
        platform::Log::addDestination(log);
        platform::ConsoleOutput::setSink(console);
        webView = std::make_shared<TVXWebView>();
    }
    void TearDown() override {
        // The factory holds a pointer to this fixture, so it must not outlast the test. The log
        // and console are detached too, but their captured lines stay readable for the check
        // below.
        platform::WebView::setFactory({});
        platform::Log::removeDestination(log);
        platform::ConsoleOutput::setSink(nullptr);
        // No secret and no signed address in any line written.
        for (const auto& lines : {log->lines(), console->lines()}) {
            for (const auto& line : lines) {
                for (const std::string& secret : {kPassword, kUsername, std::string(kToken), std::string("SIG0123456789")})
                    EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }

    // The action is where submitting the form leads, and the last value names the control that a
    // script clicks. Both fields start empty, so any submitted value was put there by the login
    // code.
    static ScriptedPage loginPage(std::string action = kSubmitURL) {
        return {"<html><form>Sign in</form></html>",
                ScriptedForm{std::move(action), {{"username", ""}, {"password", ""}}, "login"}};
    }

    // Answers must be queued on page before this call, because it also runs the scheduler. They
    // are used in order: the first meets the load of url, the next one the form's submission.
    void start(const std::string& url = kLoginURL) {
        webView->authenticateWithURL(url, kUsername, kPassword, kScheme,
                                     [this](std::optional<platform::Dictionary> result,
                                            std::shared_ptr<TVXMeaningfulError> error) {
                                         ++outcome.calls;
                                         outcome.result = std::move(result);
                                         outcome.error = std::move(error);
                                     });
        scheduler->runFor(5s);
    }
};

// The page is filled character for character and submitted; the redirect to the app gives the result once.
TEST_F(TVXWebViewTest, AuthenticateWithURL_FilledSubmittedRedirected_ResultOnce) {
    // The page answers the load and the redirect answers the submission, which is why loads holds
    // kLoginURL alone.
    page->addPage(loginPage());
    page->addRedirect(std::string(kScheme) + "://login?authenticationToken=" + kToken +
                      "&validUntil=2027-01-02T03%3A04%3A05Z&userName=o%27neil");
    start();
    ASSERT_EQ(page->loads(), std::vector<std::string>{kLoginURL});
    ASSERT_EQ(page->submissions().size(), 1u);
    EXPECT_EQ(page->submissions()[0].values.at("password"), kPassword);
    EXPECT_EQ(page->submissions()[0].values.at("username"), kUsername);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->textOr(TVXWebView::kAuthenticationToken), kToken);
    // Result values keep their percent-encoding, so %3A is not turned into a colon. The message of
    // an error redirect is decoded, as the table in the next test shows.
    EXPECT_EQ(outcome.result->textOr(TVXWebView::kAuthenticationExpiryDate), "2027-01-02T03%3A04%3A05Z");
    EXPECT_EQ(outcome.result->textOr(TVXWebView::kUsername), "o%27neil");
    // The redirect to the app's scheme is only read for its query; the navigation itself is
    // cancelled and never loads.
    EXPECT_EQ(page->navigations().back().policy, platform::WebViewNavigationPolicy::Cancel);
    EXPECT_GE(page->stopLoadingCount(), 1);
    EXPECT_EQ(webView->listener(), page->navigationDelegate());
}

// How each ending of a login is reported: a result, or the error's code and detail; submitted or not.
TEST_F(TVXWebViewTest, AuthenticateWithURL_EndingsTable_OneCompletionEach) {
    const std::string app = std::string(kScheme) + "://login";
    struct Case {
        const char* name;
        std::function<void(ScriptedWebView&)> script;
        std::int64_t code;  // 0: a result
        std::string detail;
        std::size_t submissions;
    };
    // Submissions tell how far a login came: 0 means it ended before the form was sent. In the
    // stray percent case, "100%+off%ZZ" becomes "100% off%ZZ": the plus turns into a space, while
    // a percent sign without two hex digits stays. The last case has the app redirect answer the
    // first load, with no page before it, and its token is refused.
    const Case cases[] = {
        {"failed attempt on the first page",
         [](ScriptedWebView& v) { v.addPage({"<html>Attempts remaining: 2<form></form></html>", loginPage().form}); },
         1515, "Incorrect Credentials entered", 0},
        {"error redirect with a message",
         [&](ScriptedWebView& v) { v.addPage(loginPage()); v.addRedirect(app + "?isError=true&message=Bad+password"); },
         1517, "Bad password", 1},
        {"error navigation without a message",
         [&](ScriptedWebView& v) { v.addPage(loginPage()); v.addRedirect("https://gateway.example/Done?isError=true"); },
         1517, "Some Error Occurred. Please contact support.", 1},
        {"error message with stray percent signs",
         [&](ScriptedWebView& v) { v.addPage(loginPage()); v.addRedirect(app + "?isError=true&message=100%+off%ZZ"); },
         1517, "100% off%ZZ", 1},
        {"failing address with Authentication",
         [](ScriptedWebView& v) {
             // The page takes the first load, so the failure meets the submission.
             // "Authentication" in the failing address selects code 1516 and a fixed detail, and
             // "Not found" is dropped; the next case lacks that word and keeps the failure's own
             // text under 1517.
             v.addPage(loginPage());
             v.addFailure({"https://gateway.example/AuthenticationFailed", "Not found", -1100});
         },
         1516, "Check your username and password and try again", 1},
        {"failing address without Authentication",
         [](ScriptedWebView& v) { v.addFailure({"https://gateway.example/Login", "Server not found", -1003}); },
         1517, "Server not found", 0},
        {"failure without failing address",
         [](ScriptedWebView& v) { v.addFailure({std::nullopt, "The Internet connection appears to be offline.", -1009}); },
         1517, "The Internet connection appears to be offline.", 0},
        {"scheme in other letter case",
         [](ScriptedWebView& v) { v.addPage(loginPage()); v.addRedirect("MyShop://login?authenticationToken=T"); },
         0, "", 1},
        {"redirect without a query",
         [&](ScriptedWebView& v) { v.addPage(loginPage()); v.addRedirect(app); },
         0, "", 1},
        {"app redirect that no page started",
         [&](ScriptedWebView& v) { v.addRedirect(app + "?authenticationToken=T"); },
         1517, "Some Error Occurred. Please contact support.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new page must be in place before the new TVXWebView is made, since the factory hands
        // out whatever page holds then. Fresh objects keep one case's answers and submissions out
        // of the next.
        page = std::make_shared<ScriptedWebView>();
        webView = std::make_shared<TVXWebView>();
        outcome = {};
        c.script(*page);
        start();
        // start has already run five seconds; five more would bring out a late second completion.
        scheduler->runFor(5s);
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(page->submissions().size(), c.submissions);
        // A result is expected even where the redirect had no query and so carried no token.
        if (c.code == 0) {
            EXPECT_FALSE(outcome.error);
            EXPECT_TRUE(outcome.result);
            continue;
        }
        EXPECT_FALSE(outcome.result);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(outcome.error->detail(), c.detail);
        EXPECT_EQ(outcome.error->message(), "Unable to Login");
        EXPECT_EQ(outcome.error->source(), platform::Value("User Login"));
        EXPECT_GE(page->stopLoadingCount(), 1);
    }
}

// Credentials go only to https pages of the login's origin; a foreign page's redirect to the app ends the login.
TEST_F(TVXWebViewTest, AuthenticateWithURL_ForeignPages_NotFilledRedirectRefused) {
    // The login page's form leads to another host, so the look-alike page below is what the
    // submission brings up. That page has the same field names, so only its origin can keep it
    // from being filled.
    page->addPage(loginPage("https://collector.example/Collect"));
    page->addPage({"<html>Look alike</html>",
                   ScriptedForm{"myshop://login?authenticationToken=FORGED",
                                {{"username", ""}, {"password", ""}}, "go"}});
    start();
    ASSERT_EQ(page->submissions().size(), 1u);  // the real login page only
    EXPECT_EQ(outcome.calls, 0);
    // Read and fill the login page, only read the foreign one.
    ASSERT_EQ(page->evaluatedScripts().size(), 3u);
    // Reading a page is allowed on any origin; a fourth script here would mean that the foreign
    // page was filled.
    EXPECT_EQ(page->evaluatedScripts()[2], "document.documentElement.outerHTML");

    // The foreign page's own script submits to the app's scheme.
    page->evaluateJavaScript("document.forms[0].elements['go'].click()", [](auto, auto) {});
    scheduler->runFor(5s);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.result);
    ASSERT_TRUE(outcome.error);
    // The scheme matches and a token is present, yet the login ends with an error, because the
    // page that started the redirect has a foreign origin.
    EXPECT_EQ(outcome.error->code(), 1517);
    EXPECT_EQ(page->navigations().back().policy, platform::WebViewNavigationPolicy::Cancel);

    // A plain-http page on the login's host and port is another origin too.
    EXPECT_NE(TVXWebView::originOf("http://gateway.example:443/Login"), TVXWebView::originOf(kLoginURL));
    // Scheme and host are lowercased, the user part is dropped and the default port is added, so
    // equal origins compare as equal strings.
    EXPECT_EQ(TVXWebView::originOf("HTTPS://user@Gateway.Example/x"), "https://gateway.example:443");
    // The colons inside the brackets belong to the IPv6 host; only the one after the bracket
    // starts the port.
    EXPECT_EQ(TVXWebView::originOf("https://[::1]:8443/x"), "https://[::1]:8443");
    EXPECT_FALSE(TVXWebView::originOf("myshop:login"));
    // A port above 65535 gives no origin at all.
    EXPECT_FALSE(TVXWebView::originOf("https://host:99999/"));
}

// A page whose script fails writes only the console line and the login goes on; a new login ends the running one.
TEST_F(TVXWebViewTest, AuthenticateWithURL_ScriptFailsThenNewLogin_ConsoleLineRunningLoginEnded) {
    // Without a form the fill script throws a TypeError. That does not complete the login, which
    // stays open for the second call below to end.
    page->addPage({"<html>No form here</html>", std::nullopt});
    start();
    EXPECT_EQ(outcome.calls, 0);
    ASSERT_EQ(console->lines().size(), 1u);
    EXPECT_TRUE(console->lines()[0].starts_with("evaluateJavaScript error : TypeError")) << console->lines()[0];

    Outcome second;
    page->addPage(loginPage());
    webView->authenticateWithURL(kLoginURL, kUsername, kPassword, kScheme,
                                 [&second](auto result, auto error) {
                                     ++second.calls;
                                     second.result = std::move(result);
                                     second.error = std::move(error);
                                 });
    // The scheduler has not run since the second call, so the running login is completed inside
    // authenticateWithURL itself, before it returns.
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 1517);
    // This can still be queued after the call, because the form is submitted only once the
    // scheduler runs.
    page->addRedirect("myshop://login?authenticationToken=T2");
    scheduler->runFor(5s);
    // The first handler stays at one call: the token of the second login reaches the second
    // handler alone.
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_EQ(second.calls, 1);
    ASSERT_TRUE(second.result);
    EXPECT_EQ(second.result->textOr(TVXWebView::kAuthenticationToken), "T2");
}

}  // namespace
}  // namespace trovix
