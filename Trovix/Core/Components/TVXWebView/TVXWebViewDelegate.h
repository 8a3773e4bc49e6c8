// The navigation delegate of one hosted login's web view. By itself it allows
// every navigation and ignores the reports; a login replaces its handling of
// the policy question, finished pages and failed navigations with handlers of
// its own, each filed under a fresh key (the latest handler of a call is the
// one that runs; removing it by its key brings back the default).
//
// Made and owned by TVXWebView (`listener`); the web view holds it weakly.
// Main queue only, like every web-view call.
#pragma once

#include "Platform/WebView/WebViewNavigationDelegate.h"

#include <functional>
#include <string>

namespace trovix {

class TVXWebViewDelegate : public platform::WebViewNavigationDelegate {
public:
    using DecidePolicyHandler = std::function<void(platform::WebView&, const platform::WebViewNavigationAction&,
                                                   DecisionHandler)>;
    using DidFinishHandler = std::function<void(platform::WebView&, const std::string& url)>;
    using DidFailHandler = std::function<void(platform::WebView&, const platform::WebViewError&)>;

    // Each answers the handler's fresh key.
    std::string handleDecidePolicyForNavigationAction(DecidePolicyHandler handler);
    std::string handleDidFinishNavigation(DidFinishHandler handler);
    std::string handleDidFailNavigation(DidFailHandler handler);
    // No effect for a key that files no handler (any more).
    void removeHandler(const std::string& key);

    void webViewDecidePolicyForNavigationAction(platform::WebView& webView,
                                                const platform::WebViewNavigationAction& action,
                                                DecisionHandler decisionHandler) override;
    void webViewDidStartProvisionalNavigation(platform::WebView& webView, const std::string& url) override;
    void webViewDidFinishNavigation(platform::WebView& webView, const std::string& url) override;
    void webViewDidFailNavigation(platform::WebView& webView, const platform::WebViewError& error) override;

private:
    template <class Handler>
    struct Slot {
        std::string key;
        Handler handler;
    };
    Slot<DecidePolicyHandler> decidePolicy_;
    Slot<DidFinishHandler> didFinish_;
    Slot<DidFailHandler> didFail_;
};

}  // namespace trovix
