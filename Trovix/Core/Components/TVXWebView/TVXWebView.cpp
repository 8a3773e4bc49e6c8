/*
 * Starts and ends logins on the web view and supplies their helpers: the error record, the fill-in
 * script and the origin parser. A start stores the login under a new number, files handlers that
 * carry this number, and only then loads the address. Page events come back through those
 * handlers, and finish closes the login and hands out its outcome.
 */
#include "Trovix/Core/Components/TVXWebView/TVXWebView.h"

#include "Platform/WebView/JavaScriptStringLiteral.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include <cctype>

namespace trovix {
namespace {

std::string lowerCased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TVXWebView::TVXWebView() : webview_(platform::WebView::make()) {}

TVXWebView::~TVXWebView() = default;

void TVXWebView::authenticateWithURL(const std::string& url, const std::string& username,
                                     const std::string& password, const std::string& urlScheme,
                                     TVXLoginCompletion completionHandler) {
    // Ends the earlier login before its record is overwritten, so its caller still gets an answer.
    if (login_)
        finish(std::nullopt, loginError(kLoginFailedCode, kDefaultErrorDetail));

    Login login;
    login.id = ++lastLoginID_;
    login.username = username;
    login.password = password;
    login.urlScheme = urlScheme;
    // Worked out once from the login address; it stays empty when the address has no usable
    // origin.
    login.origin = originOf(url);
    login.completion = std::move(completionHandler);
    const unsigned id = login.id;
    login_ = std::move(login);

    listener_ = std::make_shared<TVXWebViewDelegate>();
    // Weak, because this object owns the listener and the listener owns the handlers; a strong
    // pointer would form a cycle.
    std::weak_ptr<TVXWebView> weak = weak_from_this();
    listener_->handleDidFinishNavigation([weak, id](platform::WebView&, const std::string& pageURL) {
        if (auto self = weak.lock())
            self->pageFinished(id, pageURL);
    });
    listener_->handleDidFailNavigation([weak, id](platform::WebView&, const platform::WebViewError& error) {
        if (auto self = weak.lock())
            self->navigationFailed(id, error);
    });
    listener_->handleDecidePolicyForNavigationAction(
        [weak, id](platform::WebView&, const platform::WebViewNavigationAction& action,
                   platform::WebViewNavigationDelegate::DecisionHandler decisionHandler) {
            auto self = weak.lock();
            if (!self) {
                // The decision is answered even when this object is gone, so the navigation is not
                // left waiting.
                decisionHandler(platform::WebViewNavigationPolicy::Allow);
                return;
            }
            self->decidePolicy(id, action, decisionHandler);
        });
    // The delegate is set before the load so that it hears the first navigation.
    webview_->setNavigationDelegate(listener_);
    webview_->load(url);
}

bool TVXWebView::isRunning(unsigned loginID) const {
    // A late event carrying an earlier login's number gets false, even while a newer login runs.
    return login_ && login_->id == loginID;
}

void TVXWebView::finish(std::optional<platform::Dictionary> result, std::shared_ptr<TVXMeaningfulError> error) {
    if (!login_)
        return;
    // The completion is taken out and the login cleared before the call, so the completion can
    // start a new login, and a second finish finds nothing to end.
    TVXLoginCompletion completion = std::move(login_->completion);
    login_.reset();
    if (completion)
        completion(std::move(result), std::move(error));
}

std::shared_ptr<TVXMeaningfulError> TVXWebView::loginError(std::int64_t code, std::string detail) {
    return std::make_shared<TVXMeaningfulError>(platform::Value(kErrorSource), code, std::string(kErrorMessage),
                                                std::move(detail));
}

// The password comes first, and swapping the two strings would still compile. Both are escaped
// because they stand between single quotes, where a raw quote would end the literal.
std::string TVXWebView::loginScript(const std::string& password, const std::string& username) {
    return "document.forms[0].elements['password'].value = '" + platform::javaScriptStringLiteralContent(password) +
           "'; document.forms[0].elements['username'].value = '" +
           platform::javaScriptStringLiteralContent(username) +
           "'; document.forms[0].elements['login'].click();";
}

std::optional<std::string> TVXWebView::originOf(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(address[0])))
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    if (address.compare(colon + 1, 2, "//") != 0)
        return std::nullopt;
    const std::string scheme = lowerCased(address.substr(0, colon));
    const std::size_t start = colon + 3;
    const std::size_t end = address.find_first_of("/?#", start);
    std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);

    std::string host = authority;
    std::string port;
    // A bracketed host contains colons itself, so the port is sought only after the bracket:
    // "[::1]:8443" splits into "[::1]" and "8443".
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return std::nullopt;
            port = authority.substr(close + 2);
        }
    } else if (const auto portColon = authority.rfind(':'); portColon != std::string::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range check.
    if (host.empty() || port.size() > 5)
        return std::nullopt;
    unsigned long portNumber = 0;
    for (const char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        portNumber = portNumber * 10 + static_cast<unsigned long>(c - '0');
    }
    if (portNumber > 65535)
        return std::nullopt;
    if (port.empty()) {
        if (scheme == "https")
            portNumber = 443;
        else if (scheme == "http")
            portNumber = 80;
    }
    std::string origin = scheme + "://" + lowerCased(host);
    // Other schemes without a port get none in the result. A written port is printed as a number,
    // so "0443" becomes 443 and equal ports compare equal.
    if (!port.empty() || portNumber != 0)
        origin += ":" + std::to_string(portNumber);
    return origin;
}

}  // namespace trovix
