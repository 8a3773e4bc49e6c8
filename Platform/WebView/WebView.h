// A web view without a window: loads pages, runs scripts in them and asks its
// navigation delegate about every navigation. The kit drives a gateway's
// hosted pages with it; it shows nothing.
//
// The kit ships no browser engine: a host app that has one implements this
// interface over it and installs a factory (`setFactory`), which `make()`
// calls. Without a factory `make()` gives an UnavailableWebView, whose loads
// fail at once. Tests install a factory of ScriptedWebViews.
//
// Contract of every implementation:
// - main queue only: every call is made there, and every delegate call and
//   completion runs there, after the call that caused it has returned (never
//   from inside it);
// - `load` starts a navigation to the address (the delegate decides on it
//   first, with no source page); a page's own navigations (links, forms,
//   scripts, redirects) are asked the same way, with that page's address;
// - `stopLoading` ends the navigation in progress without a report; pages
//   already loaded stay;
// - `evaluateJavaScript` runs the script in the current page and calls the
//   completion once: with the result as text (none when the script gave no
//   value: undefined or null), or with an error whose description says what
//   failed. It never waits inside the call (no nested run loop).
//
// Owned by whoever made it (shared); the delegate is held weakly.
#pragma once

#include "Platform/WebView/WebViewError.h"
#include "Platform/WebView/WebViewNavigationDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class WebView {
public:
    using EvaluationCompletion =
        std::function<void(std::optional<std::string> result, std::optional<WebViewError> error)>;
    using Factory = std::function<std::shared_ptr<WebView>()>;

    WebView();
    virtual ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Held weakly; null removes it.
    void setNavigationDelegate(const std::shared_ptr<WebViewNavigationDelegate>& delegate);
    std::shared_ptr<WebViewNavigationDelegate> navigationDelegate() const;

    virtual void load(const std::string& url) = 0;
    virtual void stopLoading() = 0;
    virtual void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) = 0;

    // A new web view from the installed factory (an UnavailableWebView when
    // none is installed, or when it gives none). Any thread.
    static std::shared_ptr<WebView> make();
    // Empty goes back to no factory. Any thread.
    static void setFactory(Factory factory);

private:
    std::weak_ptr<WebViewNavigationDelegate> delegate_;
};

}  // namespace platform
