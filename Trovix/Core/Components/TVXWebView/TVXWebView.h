// The page automation of the hosted login: drives the gateway's login page in
// a hidden platform web view. It loads the page, fills the user's name and
// password into the page's first form and clicks its "login" element, and
// catches the gateway's final redirect to the host app's URL scheme, whose
// query carries the login token.
//
// One login at a time: `authenticateWithURL` gives the web view a new
// `listener` and ends a login still running on this object first (error
// 1517, the default text). Every login ends with exactly one call of its
// completion: a result dictionary ("authenticationToken",
// "authenticationExpiryDate", "username", each present only when the
// redirect carried its variable) and no error, or no result and an error
// record (source "User Login", message "Unable to Login"):
//   1515  a loaded page shows "Attempts remaining" (nothing is submitted);
//   1516  a navigation fails at an address containing "Authentication";
//   1517  another navigation failure (its description), a navigation whose
//         query has "isError=true" (its "message" with "+" as blanks, or the
//         default text), or a redirect to the app's scheme that no page of the
//         login's origin started (the default text).
// The credentials go only into pages served over https from the origin
// (scheme, host, port) of the login address; the redirect counts only when a
// page of that origin started it. Neither credentials nor addresses (which
// carry the gateway's signature) reach a log line.
//
// Page scripts run through the web view's asynchronous evaluation: the page
// handling goes on in its completion, so nothing waits on the main queue.
//
// Main queue only. Owned by the endpoint that runs the login (shared: make it
// with make_shared); the handlers it files hold it weakly.
#pragma once

#include "Platform/Records/Value.h"
#include "Platform/WebView/WebView.h"
#include "Trovix/Core/Components/TVXWebView/TVXWebViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXMeaningfulError;

class TVXWebView : public std::enable_shared_from_this<TVXWebView> {
public:
    using TVXLoginCompletion =
        std::function<void(std::optional<platform::Dictionary> result, std::shared_ptr<TVXMeaningfulError> error)>;

    static constexpr std::int64_t kIncorrectCredentialsCode = 1515;
    static constexpr std::int64_t kCheckCredentialsCode = 1516;
    static constexpr std::int64_t kLoginFailedCode = 1517;
    static constexpr const char* kErrorSource = "User Login";
    static constexpr const char* kErrorMessage = "Unable to Login";
    static constexpr const char* kIncorrectCredentialsDetail = "Incorrect Credentials entered";
    static constexpr const char* kCheckCredentialsDetail = "Check your username and password and try again";
    static constexpr const char* kDefaultErrorDetail = "Some Error Occurred. Please contact support.";

    // Result keys.
    static constexpr const char* kAuthenticationToken = "authenticationToken";
    static constexpr const char* kAuthenticationExpiryDate = "authenticationExpiryDate";
    static constexpr const char* kUsername = "username";

    // init: makes the platform web view (`platform::WebView::make()`).
    TVXWebView();
    ~TVXWebView();
    TVXWebView(const TVXWebView&) = delete;
    TVXWebView& operator=(const TVXWebView&) = delete;

    const std::shared_ptr<platform::WebView>& webview() const { return webview_; }
    const std::shared_ptr<TVXWebViewDelegate>& listener() const { return listener_; }
    // Whether a login is running and its credentials were filled in and its
    // form submitted (the fill-and-submit script ran without error).
    bool formSubmitted() const { return login_ && login_->submitted; }

    // authenticateWithURL:username:password:urlScheme:completionHandler:
    void authenticateWithURL(const std::string& url, const std::string& username, const std::string& password,
                             const std::string& urlScheme, TVXLoginCompletion completionHandler);

    // The script that fills the first form and submits it: three statements,
    // the values escaped as string-literal content.
    static std::string loginScript(const std::string& password, const std::string& username);
    // "scheme://host:port" of an address, scheme and host lower-cased, the
    // scheme's default port filled in (http 80, https 443); none when the text
    // has no scheme and host.
    static std::optional<std::string> originOf(const std::string& address);

private:
    struct Login {
        unsigned id = 0;
        std::string username;
        std::string password;
        std::string urlScheme;
        std::optional<std::string> origin;
        TVXLoginCompletion completion;
        bool submitted = false;
    };

    bool isRunning(unsigned loginID) const;
    // Ends the running login: clears it first, then calls its completion.
    void finish(std::optional<platform::Dictionary> result, std::shared_ptr<TVXMeaningfulError> error);
    static std::shared_ptr<TVXMeaningfulError> loginError(std::int64_t code, std::string detail);

    // The three handlers of a login (TVXWebView_Page.cpp, TVXWebView_Navigation.cpp).
    void pageFinished(unsigned loginID, const std::string& url);
    void pageRead(unsigned loginID, const std::string& url, const std::optional<std::string>& html);
    void navigationFailed(unsigned loginID, const platform::WebViewError& error);
    void decidePolicy(unsigned loginID, const platform::WebViewNavigationAction& action,
                      const platform::WebViewNavigationDelegate::DecisionHandler& decisionHandler);

    std::shared_ptr<platform::WebView> webview_;
    std::shared_ptr<TVXWebViewDelegate> listener_;
    std::optional<Login> login_;
    unsigned lastLoginID_ = 0;
};

}  // namespace trovix
