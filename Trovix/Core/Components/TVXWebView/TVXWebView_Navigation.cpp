// TVXWebView: the policy for each navigation (the error and success
// redirects) and failed navigations.
#include "Trovix/Core/Components/TVXWebView/TVXWebView.h"

#include "Platform/Logging/Log.h"
#include "Platform/Network/UrlQuery.h"

#include <algorithm>
#include <cctype>

namespace trovix {
namespace {

constexpr const char* kAuthenticationText = "Authentication";

// The sizes are compared first because std::equal reads b for as long as a lasts. The casts keep a
// negative char out of std::tolower, where it would be undefined.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The scheme of an address: the text before its first ":"; none without one.
std::optional<std::string> schemeOf(const std::string& address) {
    // "app:done" has its colon at 3 and gives "app"; ":done" has it at 0 and gives none, so an
    // empty scheme is never answered.
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    return address.substr(0, colon);
}

platform::LogSource source(const char* operation) {
    return platform::LogSource::method("TVXWebView", operation);
}

}  // namespace

// Every path answers the decision handler exactly once. The error flag is tested first, whatever
// the scheme, so an error redirect ends the login even when its address is a web page or the app's
// own scheme.
void TVXWebView::decidePolicy(unsigned loginID, const platform::WebViewNavigationAction& action,
                              const platform::WebViewNavigationDelegate::DecisionHandler& decisionHandler) {
    using Policy = platform::WebViewNavigationPolicy;
    // A late question from a login that has ended still needs an answer, so it is allowed without
    // reading the login's state.
    if (!isRunning(loginID)) {
        decisionHandler(Policy::Allow);
        return;
    }
    const std::string& address = action.requestURL;
    const platform::UrlQuery query(address);

    // Any isError value is logged, but only the exact text "true" ends the login; "false" or
    // "True" goes on to the tests below.
    if (const auto isError = query.valueForVariable("isError")) {
        platform::logError("Login: the navigation reports an error", source("webView:decidePolicyForNavigationAction:"));
        if (*isError == "true") {
            std::string message = query.valueForVariable("message").value_or(kDefaultErrorDetail);
            // A form-style query writes a space as "+", so "Card+declined" is reported as "Card
            // declined".
            std::replace(message.begin(), message.end(), '+', ' ');
            platform::logError("ERROR " + message, source("webView:decidePolicyForNavigationAction:"));
            decisionHandler(Policy::Cancel);
            webview_->stopLoading();
            finish(std::nullopt, loginError(kLoginFailedCode, std::move(message)));
            return;
        }
    }
    if (address.starts_with("http://") || address.starts_with("https://")) {
        decisionHandler(Policy::Allow);
        return;
    }
    const auto scheme = schemeOf(address);
    if (!scheme || !equalIgnoringCase(*scheme, login_->urlScheme)) {
        decisionHandler(Policy::Allow);
        return;
    }

    // The redirect to the app: it counts only when a page of the login's own
    // origin started it.
    decisionHandler(Policy::Cancel);
    webview_->stopLoading();
    const auto sourceOrigin = action.sourceURL ? originOf(*action.sourceURL) : std::nullopt;
    // A missing origin on either side counts as a mismatch; testing both first also keeps the
    // comparison from reading an empty optional.
    if (!sourceOrigin || !login_->origin || *sourceOrigin != *login_->origin) {
        platform::logError("Login: a redirect to the app that no login page started; refused",
                           source("webView:decidePolicyForNavigationAction:"));
        finish(std::nullopt, loginError(kLoginFailedCode, kDefaultErrorDetail));
        return;
    }
    platform::Dictionary result;
    // A variable that the address lacks leaves its key out, so a reader of the result must be
    // ready for any of the three to be missing.
    result.setIfPresent(kAuthenticationToken, query.valueForVariable("authenticationToken"));
    result.setIfPresent(kAuthenticationExpiryDate, query.valueForVariable("validUntil"));
    result.setIfPresent(kUsername, query.valueForVariable("userName"));
    finish(std::move(result), nullptr);
}

void TVXWebView::navigationFailed(unsigned loginID, const platform::WebViewError& error) {
    // A failure reported after the login has ended is dropped, so it cannot finish the login a
    // second time.
    if (!isRunning(loginID))
        return;
    webview_->stopLoading();
    // The text may stand anywhere in the failing address, but its case counts:
    // "/Authentication/start" asks the user to check the credentials, while
    // "/authentication/start" gives the general failure.
    if (error.failingURL && error.failingURL->find(kAuthenticationText) != std::string::npos) {
        finish(std::nullopt, loginError(kCheckCredentialsCode, kCheckCredentialsDetail));
        return;
    }
    // With or without a failing address the login ends here, once.
    finish(std::nullopt, loginError(kLoginFailedCode, error.localizedDescription.empty()
                                                          ? std::string(kDefaultErrorDetail)
                                                          : error.localizedDescription));
}

}  // namespace trovix
