/*
 * Supplies the defaults that let a delegate override only the calls it needs.
 */
#include "Platform/WebView/WebViewNavigationDelegate.h"

namespace platform {

WebViewNavigationDelegate::~WebViewNavigationDelegate() = default;

// Answers from inside the call. An override has to call the handler itself, at once or later, or
// the navigation stays waiting.
void WebViewNavigationDelegate::webViewDecidePolicyForNavigationAction(WebView&, const WebViewNavigationAction&,
                                                                       DecisionHandler decisionHandler) {
    decisionHandler(WebViewNavigationPolicy::Allow);
}
void WebViewNavigationDelegate::webViewDidStartProvisionalNavigation(WebView&, const std::string&) {}
void WebViewNavigationDelegate::webViewDidFinishNavigation(WebView&, const std::string&) {}
void WebViewNavigationDelegate::webViewDidFailNavigation(WebView&, const WebViewError&) {}

}  // namespace platform
