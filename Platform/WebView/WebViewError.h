// An error a web view hands with a failed navigation or a failed script: its
// domain and code, the text to show (`localizedDescription`) and, for a
// navigation, the address that failed when the backend knows it. A plain
// value.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct WebViewError {
    // Navigation failures carry the URL-loading codes (−1001 timed out, −1003
    // host not found, −1009 not connected, ...); script failures are in the
    // web view's own domain.
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr const char* kWebViewErrorDomain = "WebViewErrorDomain";
    // A script threw, or could not be compiled.
    static constexpr int kJavaScriptExceptionOccurred = 4;

    std::string domain = kURLErrorDomain;
    int code = 0;
    std::string localizedDescription;
    std::optional<std::string> failingURL;
};

}  // namespace platform
