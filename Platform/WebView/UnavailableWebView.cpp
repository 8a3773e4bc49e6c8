/*
 * Answers loads and scripts with a fixed failure, posted to the main queue of the scheduler
 * current at the call. Only loads are tied to the generation counter.
 */
#include "Platform/WebView/UnavailableWebView.h"

#include "Platform/Dispatch/Scheduler.h"

namespace platform {

void UnavailableWebView::load(const std::string&) {
    const unsigned generation = ++generation_;
    std::weak_ptr<UnavailableWebView> weak = shared_from_this();
    // The weak reference lets the view go away first; the failure is then dropped, as it is after
    // a stop or a newer load.
    Scheduler::current()->mainQueue().post([weak, generation] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return;
        if (auto delegate = self->navigationDelegate()) {
            WebViewError error;
            error.code = kCode;
            error.localizedDescription = kDescription;
            delegate->webViewDidFailNavigation(*self, error);
        }
    });
}

void UnavailableWebView::stopLoading() {
    ++generation_;
}

// The task holds only the completion, so neither stopLoading nor the end of the view keeps it from
// being called.
void UnavailableWebView::evaluateJavaScript(const std::string&, EvaluationCompletion completion) {
    Scheduler::current()->mainQueue().post([completion = std::move(completion)] {
        WebViewError error;
        error.domain = WebViewError::kWebViewErrorDomain;
        error.code = WebViewError::kJavaScriptExceptionOccurred;
        error.localizedDescription = kDescription;
        completion(std::nullopt, error);
    });
}

}  // namespace platform
