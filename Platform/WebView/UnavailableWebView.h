// The web view of an app that supplies none: every load fails at once (on the
// main queue, with no failing address and a description saying so) and every
// script fails the same way. Main queue only; owned by whoever made it.
#pragma once

#include "Platform/WebView/WebView.h"

namespace platform {

class UnavailableWebView : public WebView, public std::enable_shared_from_this<UnavailableWebView> {
public:
    static constexpr const char* kDescription = "This app supplies no web view.";
    // Unsupported URL, as a browser engine reports an address it cannot open.
    static constexpr int kCode = -1002;

    void load(const std::string& url) override;
    void stopLoading() override;
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;

private:
    // Bumped by every load and stop, so that a stop drops the failure of the
    // load before it.
    unsigned generation_ = 0;
};

}  // namespace platform
