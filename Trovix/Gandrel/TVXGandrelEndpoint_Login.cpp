// The hosted login of the endpoint: asking the gateway for the login page's
// address, driving the page with a TVXWebView, taking the token from the
// redirect to the host app (in the web view or on the app route), and ending
// each login exactly once.
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "Nebrik/common/src/URLParser.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/PercentEncoding.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Components/TVXWebView/TVXWebView.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/User/TVXUser.h"

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

namespace {

std::shared_ptr<TVXUser> currentUser() {
    auto terminal = TrovixTerminal::currentInstance();
    return terminal ? terminal->user() : nullptr;
}

// A login that ended without the web view's own error: 1517 with the default text.
std::shared_ptr<TVXMeaningfulError> loginEndedError() {
    return std::make_shared<TVXMeaningfulError>(platform::Value(TVXWebView::kErrorSource),
                                                TVXWebView::kLoginFailedCode, std::string(TVXWebView::kErrorMessage),
                                                std::string(TVXWebView::kDefaultErrorDetail));
}

platform::LogSource source(const char* operation) {
    return platform::LogSource::method("TVXGandrelEndpoint", operation);
}

}  // namespace

void TVXGandrelEndpoint::authenticateUser(Text username, Text password, TVXSuccessHandler completionHandler) {
    // A new login ends the running one first, on a later turn so that its
    // handler never runs inside this call.
    if (userLoginHandler_) {
        TVXSuccessHandler running = std::move(userLoginHandler_);
        userLoginHandler_ = nullptr;
        if (webView_) webView_->webview()->stopLoading();
        platform::Scheduler::current()->mainQueue().post([running] { running(false, loginEndedError()); });
    }
    const unsigned id = ++loginID_;
    // The handler marks the login as waiting, even when the caller gave none.
    userLoginHandler_ = completionHandler ? std::move(completionHandler)
                                          : TVXSuccessHandler([](bool, std::shared_ptr<TVXMeaningfulError>) {});

    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    // A page that never sends the merchant back does not keep the login open.
    platform::Scheduler::current()->mainQueue().postAfter(loginLimit_, [weak, id] {
        auto self = weak.lock();
        if (!self || self->loginID_ != id || !self->userLoginHandler_) return;
        platform::logError("Login: the login page did not return within the limit",
                           source("authenticateUser:password:completionHandler:"));
        if (self->webView_ && self->webViewLoginID_ == id) self->webView_->webview()->stopLoading();
        self->endLogin(false, loginEndedError());
    });
    Request request;
    request.actionKey = TVXGandrelCoreAPIListener::kActionLogin;
    request.removalDelay = kLoginRemovalDelay;
    request.handlers.emplace_back(Callback::onLoginUrlRetrieved,
                                  [weak, id, username, password](TVXGandrelCoreAPIListener&, const Arguments& a) {
                                      if (auto self = weak.lock()) self->loginAddressRetrieved(id, a.text, username, password);
                                  });
    request.handlers.emplace_back(Callback::onError, [weak, id](TVXGandrelCoreAPIListener&, const Arguments& a) {
        platform::logError("-----> 😿 Core Error " + std::to_string(a.number) + " -- " + a.text.value_or(""),
                           source("authenticateUser:password:completionHandler:"));
        auto self = weak.lock();
        if (self && self->loginID_ == id && self->userLoginHandler_) self->endLogin(false, nullptr);
    });
    request.send = [](GDRLTerminal& terminal) {
        auto user = currentUser();
        terminal.requestSecuredUrl(user ? user->appBundleUrl() : std::nullopt);
    };
    request.interrupt = [weak, id](std::shared_ptr<TVXMeaningfulError> error) {
        auto self = weak.lock();
        if (self && self->loginID_ == id && self->userLoginHandler_) self->endLogin(false, std::move(error));
    };
    runRequest(std::move(request));
}

void TVXGandrelEndpoint::loginAddressRetrieved(unsigned loginID, const Text& url, const Text& username,
                                               const Text& password) {
    // An address for a login that has ended (a newer one started) is dropped.
    if (loginID != loginID_ || !userLoginHandler_) return;
    if (!url || url->empty()) {
        platform::logError("Login: the gateway gave no login page address",
                           source("authenticateUser:password:completionHandler:"));
        endLogin(false, loginEndedError());
        return;
    }
    auto user = currentUser();
    const std::string scheme = user ? user->appBundleUrlScheme().value_or("") : std::string();
    webView_ = std::make_shared<TVXWebView>();
    webViewLoginID_ = loginID;
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    webView_->authenticateWithURL(*url, username.value_or(""), password.value_or(""), scheme,
                                  [weak, loginID](std::optional<platform::Dictionary> result,
                                                  std::shared_ptr<TVXMeaningfulError> error) {
                                      if (auto self = weak.lock()) self->loginFinished(loginID, result, std::move(error));
                                  });
}

void TVXGandrelEndpoint::loginFinished(unsigned loginID, const std::optional<platform::Dictionary>& result,
                                       std::shared_ptr<TVXMeaningfulError> error) {
    // Another route (the app route, a newer login) answered first.
    if (loginID != loginID_ || !userLoginHandler_) return;
    if (!result) {
        endLogin(false, error ? std::move(error) : loginEndedError());
        return;
    }
    auto token = result->text(TVXWebView::kAuthenticationToken);
    if (!token.isFound() || token.valueOr({}).empty()) {
        platform::logError("Login: the redirect to the app carries no token", source("authenticateWithURL:"));
        endLogin(false, loginEndedError());
        return;
    }
    auto expiry = result->text(TVXWebView::kAuthenticationExpiryDate);
    storeToken(token.valueOr({}), expiry.isFound() ? Text(expiry.valueOr({})) : std::nullopt);
    endLogin(true, nullptr);
}

void TVXGandrelEndpoint::storeToken(const std::string& token, const Text& validUntil) {
    if (nebrikTerminal_) nebrikTerminal_->setToken(token);
    auto user = currentUser();
    if (!user) return;
    user->setAuthenticationToken(token);
    std::optional<platform::Date> expiry;
    if (validUntil) {
        if (auto decoded = platform::percentDecode(*validUntil))
            expiry = NSDateHelper::mt_dateFromISOString(platform::Value(*decoded));
    }
    user->setAuthenticationExpiryDate(expiry);
}

void TVXGandrelEndpoint::endLogin(bool success, std::shared_ptr<TVXMeaningfulError> error) {
    TVXSuccessHandler handler = std::move(userLoginHandler_);
    userLoginHandler_ = nullptr;
    if (handler) handler(success, std::move(error));
}

bool TVXGandrelEndpoint::customApplication(const std::shared_ptr<platform::Object>&, const std::string& url,
                                           const platform::Dictionary&) {
    // The scheme only: the rest of the address may carry the token.
    const auto colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    platform::logError("url: " + scheme, source("customApplication:openURL:options:"));

    // Only the login that is waiting, and only once its form went to the
    // gateway, takes a redirect from outside the web view.
    if (!userLoginHandler_ || !webView_ || webViewLoginID_ != loginID_ || !webView_->formSubmitted()) return true;
    auto user = currentUser();
    if (!user || !user->appBundleUrlScheme() || colon == std::string::npos || scheme != *user->appBundleUrlScheme())
        return true;
    const URLParser parser(url);
    const auto token = parser.valueForVariable("authenticationToken");
    if (!token) return true;
    storeToken(*token, parser.valueForVariable("validUntil"));
    webView_->webview()->stopLoading();
    endLogin(true, nullptr);
    return true;
}

}  // namespace trovix
