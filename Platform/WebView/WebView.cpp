/*
 * Keeps the process-wide factory behind a mutex and the delegate behind a weak pointer.
 */
#include "Platform/WebView/WebView.h"

#include "Platform/WebView/UnavailableWebView.h"

#include <mutex>

namespace platform {
namespace {

// A function-local static is built on first use, so static initializers elsewhere can already
// install a factory.
std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

WebView::Factory& installedFactory() {
    static WebView::Factory factory;
    return factory;
}

}  // namespace

WebView::WebView() = default;
WebView::~WebView() = default;

void WebView::setNavigationDelegate(const std::shared_ptr<WebViewNavigationDelegate>& delegate) {
    delegate_ = delegate;
}

// The returned pointer keeps the delegate alive for the length of the caller's use; null once it
// is gone.
std::shared_ptr<WebViewNavigationDelegate> WebView::navigationDelegate() const {
    return delegate_.lock();
}

std::shared_ptr<WebView> WebView::make() {
    Factory factory;
    {
        // Copied under the lock and called outside it, so a factory may itself call make or
        // setFactory without deadlock.
        std::lock_guard lock(factoryMutex());
        factory = installedFactory();
    }
    std::shared_ptr<WebView> webView = factory ? factory() : nullptr;
    return webView ? webView : std::make_shared<UnavailableWebView>();
}

void WebView::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

}  // namespace platform
