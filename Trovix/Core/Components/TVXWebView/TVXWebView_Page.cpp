// TVXWebView: a finished page is read, recognised as a failed attempt or
// filled in and submitted.
#include "Trovix/Core/Components/TVXWebView/TVXWebView.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Log.h"

namespace trovix {
namespace {

constexpr const char* kReadPageScript = "document.documentElement.outerHTML";
constexpr const char* kFailedAttemptText = "Attempts remaining";

// A failing script writes one console line with the error's description;
// the flow goes on as if the script had given nothing.
void reportScriptError(const std::optional<platform::WebViewError>& error) {
    if (error)
        platform::ConsoleOutput::writeLine("evaluateJavaScript error : " + error->localizedDescription);
}

}  // namespace

void TVXWebView::pageFinished(unsigned loginID, const std::string& url) {
    if (!isRunning(loginID))
        return;
    std::weak_ptr<TVXWebView> weak = weak_from_this();
    webview_->evaluateJavaScript(kReadPageScript, [weak, loginID, url](std::optional<std::string> html,
                                                                      std::optional<platform::WebViewError> error) {
        reportScriptError(error);
        if (auto self = weak.lock())
            self->pageRead(loginID, url, html);
    });
}

void TVXWebView::pageRead(unsigned loginID, const std::string& url, const std::optional<std::string>& html) {
    if (!isRunning(loginID))
        return;
    if (html && html->find(kFailedAttemptText) != std::string::npos) {
        webview_->stopLoading();
        finish(std::nullopt, loginError(kIncorrectCredentialsCode, kIncorrectCredentialsDetail));
        return;
    }
    // The credentials go only to the login's own origin, over https.
    const auto origin = originOf(url);
    if (!origin || !login_->origin || *origin != *login_->origin || !origin->starts_with("https://")) {
        platform::logWarning("Login: a page outside the login's https origin finished; credentials not filled",
                             platform::LogSource::method("TVXWebView", "webView:didFinishNavigation:"));
        return;
    }
    std::weak_ptr<TVXWebView> weak = weak_from_this();
    webview_->evaluateJavaScript(loginScript(login_->password, login_->username),
                                 [weak, loginID](std::optional<std::string>, std::optional<platform::WebViewError> error) {
                                     reportScriptError(error);
                                     auto self = weak.lock();
                                     if (!error && self && self->isRunning(loginID))
                                         self->login_->submitted = true;
                                 });
}

}  // namespace trovix
