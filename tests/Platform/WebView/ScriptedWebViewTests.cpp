// The web-view layer's contract as the scripted fake plays it: navigations put
// to the delegate, pages, redirects and failures from the script, scripts run
// in the fake's interpreter against the page's document.
#include "Platform/WebView/Fake/ScriptedWebView.h"
#include "Platform/WebView/UnavailableWebView.h"
#include "Platform/WebView/WebView.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Records every delegate call as a line; cancels the addresses that `cancel`
// picks.
struct RecordingDelegate : WebViewNavigationDelegate {
    std::vector<std::string> heard;
    std::function<bool(const WebViewNavigationAction&)> cancel;
    std::optional<WebViewError> failure;

    void webViewDecidePolicyForNavigationAction(WebView&, const WebViewNavigationAction& action,
                                                DecisionHandler decisionHandler) override {
        const bool cancelled = cancel && cancel(action);
        heard.push_back((cancelled ? "cancel " : "allow ") + action.requestURL + " from " +
                        action.sourceURL.value_or("-"));
        decisionHandler(cancelled ? WebViewNavigationPolicy::Cancel : WebViewNavigationPolicy::Allow);
    }
    void webViewDidStartProvisionalNavigation(WebView&, const std::string& url) override {
        heard.push_back("start " + url);
    }
    void webViewDidFinishNavigation(WebView&, const std::string& url) override { heard.push_back("finish " + url); }
    void webViewDidFailNavigation(WebView&, const WebViewError& error) override {
        heard.push_back("fail " + error.failingURL.value_or("-"));
        failure = error;
    }
};

struct Evaluation {
    int calls = 0;
    std::optional<std::string> result;
    std::optional<WebViewError> error;
};

class ScriptedWebViewTest : public ::testing::Test {
protected:
    std::shared_ptr<VirtualScheduler> scheduler = VirtualScheduler::install();
    std::shared_ptr<ScriptedWebView> view = std::make_shared<ScriptedWebView>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    static constexpr const char* kLogin = "https://login.example/Login";
    static constexpr const char* kSubmit = "https://login.example/Submit";

    void SetUp() override { view->setNavigationDelegate(delegate); }

    static ScriptedPage loginPage() {
        return {"<html><form><input name='username'><input name='password'></form></html>",
                ScriptedForm{kSubmit, {{"username", ""}, {"password", ""}}, "login"}};
    }

    Evaluation evaluate(const std::string& script) {
        Evaluation evaluation;
        view->evaluateJavaScript(script, [&evaluation](std::optional<std::string> result,
                                                       std::optional<WebViewError> error) {
            ++evaluation.calls;
            evaluation.result = std::move(result);
            evaluation.error = std::move(error);
        });
        EXPECT_EQ(evaluation.calls, 0) << "completion ran inside the call";
        scheduler->runUntilIdle();
        EXPECT_EQ(evaluation.calls, 1);
        return evaluation;
    }
};

// A load is put to the delegate without a source page, then starts, and its page finishes one load delay later.
TEST_F(ScriptedWebViewTest, Load_ScriptedPage_AllowedStartedFinishedAfterDelay) {
    view->addPage(loginPage());
    view->load(kLogin);
    EXPECT_TRUE(delegate->heard.empty());
    scheduler->runUntilIdle();
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{std::string("allow ") + kLogin + " from -",
                                                         std::string("start ") + kLogin}));
    scheduler->runFor(ScriptedWebView::kDefaultLoadDelay);
    EXPECT_EQ(delegate->heard.back(), std::string("finish ") + kLogin);
    EXPECT_EQ(view->currentURL(), kLogin);
    EXPECT_EQ(view->loads(), std::vector<std::string>{kLogin});
    EXPECT_EQ(view->answersLeft(), 0u);
}

// Scripts give their result as text, none for undefined and null, and an error with the exception's text.
TEST_F(ScriptedWebViewTest, EvaluateJavaScript_ResultsAndErrors_CompletionOnceOnMainQueue) {
    view->addPage({"<html><body>Attempts remaining: 2</body></html>", std::nullopt});
    view->load(kLogin);
    scheduler->runFor(1s);
    struct Case {
        const char* script;
        std::optional<std::string> result;
        const char* errorText;
    };
    const Case cases[] = {
        {"document.documentElement.outerHTML", "<html><body>Attempts remaining: 2</body></html>", nullptr},
        {"1 + 1", "2", nullptr},
        {"undefined", std::nullopt, nullptr},
        {"null", std::nullopt, nullptr},
        {"document.forms[0].elements['password'].value = 'x'", std::nullopt, "TypeError"},
        {"'unterminated", std::nullopt, "SyntaxError"},
        {"throw new Error('page broke')", std::nullopt, "page broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Evaluation evaluation = evaluate(c.script);
        EXPECT_EQ(evaluation.result, c.result);
        ASSERT_EQ(evaluation.error.has_value(), c.errorText != nullptr);
        if (c.errorText) {
            EXPECT_EQ(evaluation.error->domain, WebViewError::kWebViewErrorDomain);
            EXPECT_EQ(evaluation.error->code, WebViewError::kJavaScriptExceptionOccurred);
            EXPECT_NE(evaluation.error->localizedDescription.find(c.errorText), std::string::npos)
                << evaluation.error->localizedDescription;
        }
    }
    EXPECT_EQ(view->evaluatedScripts().size(), std::size(cases));
}

// Values a script sets are those the submit click sends; the submit is a navigation from the page taking the next answer.
TEST_F(ScriptedWebViewTest, Click_ValuesSetByScript_SubmittedAndNextPagePlayed) {
    view->addPage(loginPage());
    view->addPage({"<html>Welcome</html>", std::nullopt});
    view->load(kLogin);
    scheduler->runFor(1s);
    const Evaluation evaluation = evaluate(
        "document.forms[0].elements['password'].value = 'p4ss'; document.forms[0].elements['username'].value = "
        "'alice'; document.forms[0].elements['username'].click(); document.forms[0].elements['login'].click();");
    EXPECT_FALSE(evaluation.error.has_value());
    ASSERT_EQ(view->submissions().size(), 1u);
    EXPECT_EQ(view->submissions()[0].pageURL, kLogin);
    EXPECT_EQ(view->submissions()[0].action, kSubmit);
    EXPECT_EQ(view->submissions()[0].values,
              (std::map<std::string, std::string>{{"password", "p4ss"}, {"username", "alice"}}));
    scheduler->runFor(1s);
    EXPECT_EQ(delegate->heard[delegate->heard.size() - 3], std::string("allow ") + kSubmit + " from " + kLogin);
    EXPECT_EQ(delegate->heard.back(), std::string("finish ") + kSubmit);
    // The new page has a fresh document: no form, the new markup.
    EXPECT_EQ(evaluate("document.documentElement.outerHTML").result, "<html>Welcome</html>");
    EXPECT_EQ(evaluate("document.forms.length").result, "0");
}

// A redirect the delegate cancels takes no answer and ends the navigation without a report.
TEST_F(ScriptedWebViewTest, Redirect_CancelledByDelegate_NotFollowedNothingReported) {
    view->addPage(loginPage());
    view->addRedirect("myapp://login?authenticationToken=T");
    view->addPage({"<html>never shown</html>", std::nullopt});
    delegate->cancel = [](const WebViewNavigationAction& action) { return action.requestURL.starts_with("myapp:"); };
    view->load(kLogin);
    scheduler->runFor(1s);
    evaluate("document.forms[0].elements['login'].click()");
    scheduler->runFor(1s);
    EXPECT_EQ(delegate->heard.back(), std::string("cancel myapp://login?authenticationToken=T from ") + kLogin);
    ASSERT_EQ(view->navigations().size(), 3u);
    EXPECT_EQ(view->navigations()[2].policy, WebViewNavigationPolicy::Cancel);
    EXPECT_EQ(view->answersLeft(), 1u);
    EXPECT_EQ(view->currentURL(), kLogin);
}

// Failures reach the delegate with their failing address, if any, and description; an empty script fails at the address.
TEST_F(ScriptedWebViewTest, Failure_Scripted_FailingAddressAndDescriptionReported) {
    struct Case {
        std::optional<ScriptedFailure> failure;
        std::optional<std::string> failingURL;
        std::string description;
        int code;
    };
    const Case cases[] = {
        {ScriptedFailure{"https://login.example/AuthenticationFailed", "Not found", -1100},
         "https://login.example/AuthenticationFailed", "Not found", -1100},
        {ScriptedFailure{std::nullopt, "The Internet connection appears to be offline.", -1009}, std::nullopt,
         "The Internet connection appears to be offline.", -1009},
        {std::nullopt, kLogin, "No scripted answer for this address.", ScriptedWebView::kNoAnswerCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        auto failing = std::make_shared<ScriptedWebView>();
        auto heard = std::make_shared<RecordingDelegate>();
        failing->setNavigationDelegate(heard);
        if (c.failure)
            failing->addFailure(*c.failure);
        failing->load(kLogin);
        scheduler->runFor(1s);
        ASSERT_TRUE(heard->failure.has_value());
        EXPECT_EQ(heard->failure->failingURL, c.failingURL);
        EXPECT_EQ(heard->failure->localizedDescription, c.description);
        EXPECT_EQ(heard->failure->code, c.code);
        EXPECT_EQ(heard->failure->domain, WebViewError::kURLErrorDomain);
        EXPECT_FALSE(failing->currentURL().has_value());
    }
}

// A stop drops the answer of the navigation in progress: no page, no report.
TEST_F(ScriptedWebViewTest, StopLoading_NavigationInProgress_DroppedSilently) {
    view->addPage(loginPage());
    view->load(kLogin);
    scheduler->runUntilIdle();
    view->stopLoading();
    scheduler->runFor(1s);
    EXPECT_EQ(delegate->heard.back(), std::string("start ") + kLogin);
    EXPECT_FALSE(view->currentURL().has_value());
    EXPECT_EQ(view->stopLoadingCount(), 1);
}

// A value pasted into a string literal unescaped ends it and its rest runs as code: the fake shows the change.
TEST_F(ScriptedWebViewTest, Script_ValueBreakingOutOfLiteral_InjectedStatementRuns) {
    view->addPage(loginPage());
    view->load(kLogin);
    scheduler->runFor(1s);
    const std::string username = "alice'; document.forms[0].elements['password'].value = 'injected";
    const Evaluation evaluation = evaluate("document.forms[0].elements['password'].value = 'p4ss'; "
                                           "document.forms[0].elements['username'].value = '" + username +
                                           "'; document.forms[0].elements['login'].click();");
    EXPECT_FALSE(evaluation.error.has_value());
    ASSERT_EQ(view->submissions().size(), 1u);
    EXPECT_EQ(view->submissions()[0].values.at("username"), "alice");
    EXPECT_EQ(view->submissions()[0].values.at("password"), "injected");
    // A raw line separator ends a literal too: the script no longer compiles.
    EXPECT_TRUE(evaluate("'a\u2028b'").error.has_value());
    EXPECT_EQ(evaluate("'a\\u2028b'.length").result, "3");
}

// Without a factory the app has no web view: loads fail at once with a description and no failing address.
TEST(WebView, Make_NoFactory_LoadsFailWithDescription) {
    auto scheduler = VirtualScheduler::install();
    auto view = WebView::make();
    ASSERT_TRUE(std::dynamic_pointer_cast<UnavailableWebView>(view));
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    view->load("https://login.example/");
    scheduler->runUntilIdle();
    ASSERT_TRUE(delegate->failure.has_value());
    EXPECT_FALSE(delegate->failure->failingURL.has_value());
    EXPECT_EQ(delegate->failure->localizedDescription, UnavailableWebView::kDescription);

    auto scripted = std::make_shared<ScriptedWebView>();
    WebView::setFactory([scripted] { return scripted; });
    EXPECT_EQ(WebView::make(), scripted);
    WebView::setFactory({});
}

}  // namespace
}  // namespace platform
