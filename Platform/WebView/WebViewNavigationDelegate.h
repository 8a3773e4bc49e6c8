// What a web view asks and tells its owner about navigations: whether each
// navigation may go ahead, and how it ended. Every call is made on the main
// queue. The web view holds its delegate weakly. Every operation is optional:
// the defaults allow every navigation and ignore the reports.
#pragma once

#include "Platform/WebView/WebViewError.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

class WebView;

// A navigation about to start: the address it goes to, and the address of
// the page that starts it (a link, a form, a script or a redirect of that
// page); none when the owner started it with `load`.
struct WebViewNavigationAction {
    std::string requestURL;
    std::optional<std::string> sourceURL;
};

enum class WebViewNavigationPolicy { Allow, Cancel };

class WebViewNavigationDelegate {
public:
    using DecisionHandler = std::function<void(WebViewNavigationPolicy)>;

    virtual ~WebViewNavigationDelegate();

    // Asked before every navigation, the owner's loads included. The delegate
    // calls `decisionHandler` once, now or later; until then the navigation
    // waits. The default allows it.
    virtual void webViewDecidePolicyForNavigationAction(WebView& webView, const WebViewNavigationAction& action,
                                                        DecisionHandler decisionHandler);
    // An allowed navigation has started loading `url`.
    virtual void webViewDidStartProvisionalNavigation(WebView& webView, const std::string& url);
    // The page at `url` has finished loading; its scripts can run.
    virtual void webViewDidFinishNavigation(WebView& webView, const std::string& url);
    // A navigation failed, before or after its page arrived. A navigation the
    // delegate cancelled, or that `stopLoading` ended, is not reported.
    virtual void webViewDidFailNavigation(WebView& webView, const WebViewError& error);
};

}  // namespace platform
