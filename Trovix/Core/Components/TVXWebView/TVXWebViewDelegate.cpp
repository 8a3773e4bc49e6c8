/*
 * Files one replaceable handler for each of three navigation events and runs it when the web view
 * reports that event. Registering fills a slot and answers its key; removal tries that key on all
 * three slots, so a caller need not say which event it belonged to. With a slot empty, the policy
 * question goes on to the base class and the two reports are dropped.
 */
#include "Trovix/Core/Components/TVXWebView/TVXWebViewDelegate.h"

#include "Platform/Handlers/InstanceHandlers.h"

namespace trovix {
namespace {

template <class Slot, class Handler>
std::string file(Slot& slot, Handler handler) {
    // The key is settled before the handler is moved, since a moved-from std::function can no
    // longer be tested. A null handler clears the slot and answers an empty key.
    slot.key = handler ? platform::InstanceHandlers::freshKey() : std::string();
    slot.handler = std::move(handler);
    return slot.key;
}

template <class Slot>
void removeIfFiled(Slot& slot, const std::string& key) {
    // Once a slot has been refilled its older key no longer matches, so a late removal leaves the
    // newer handler in place.
    if (!key.empty() && slot.key == key) {
        slot.key.clear();
        slot.handler = nullptr;
    }
}

}  // namespace

std::string TVXWebViewDelegate::handleDecidePolicyForNavigationAction(DecidePolicyHandler handler) {
    return file(decidePolicy_, std::move(handler));
}

std::string TVXWebViewDelegate::handleDidFinishNavigation(DidFinishHandler handler) {
    return file(didFinish_, std::move(handler));
}

std::string TVXWebViewDelegate::handleDidFailNavigation(DidFailHandler handler) {
    return file(didFail_, std::move(handler));
}

void TVXWebViewDelegate::removeHandler(const std::string& key) {
    removeIfFiled(decidePolicy_, key);
    removeIfFiled(didFinish_, key);
    removeIfFiled(didFail_, key);
}

// Each call runs a copy of its handler, so that a handler may replace or
// remove itself while it runs.
void TVXWebViewDelegate::webViewDecidePolicyForNavigationAction(platform::WebView& webView,
                                                                const platform::WebViewNavigationAction& action,
                                                                DecisionHandler decisionHandler) {
    // The decision handler is moved into exactly one branch. A filed handler must see to the
    // answer itself, because nothing here answers after it returns.
    if (auto handler = decidePolicy_.handler)
        handler(webView, action, std::move(decisionHandler));
    else
        WebViewNavigationDelegate::webViewDecidePolicyForNavigationAction(webView, action, std::move(decisionHandler));
}

void TVXWebViewDelegate::webViewDidStartProvisionalNavigation(platform::WebView&, const std::string&) {}

void TVXWebViewDelegate::webViewDidFinishNavigation(platform::WebView& webView, const std::string& url) {
    if (auto handler = didFinish_.handler)
        handler(webView, url);
}

void TVXWebViewDelegate::webViewDidFailNavigation(platform::WebView& webView, const platform::WebViewError& error) {
    if (auto handler = didFail_.handler)
        handler(webView, error);
}

}  // namespace trovix
