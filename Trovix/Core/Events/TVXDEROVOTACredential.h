// TVXDEROVOTACredential: what the host app supplies for the reader's remote
// update operations: the terminal-management service's base URL and the
// vendor and app identifiers and secrets the service issued. A plain value
// record: the texts are copied on set; a text never set is missing (which
// the update controller's own checks then report).
//
// The card-reader controller reads it for one request and keeps nothing of
// it; it has no description and is never logged. Any thread, one at a time.
#pragma once

#include <optional>
#include <string>

namespace trovix {

class TVXDEROVOTACredential {
public:
    using Text = std::optional<std::string>;

    const Text& otaServerURL() const { return otaServerURL_; }
    void setOtaServerURL(Text v) { otaServerURL_ = std::move(v); }
    const Text& vendorID() const { return vendorID_; }
    void setVendorID(Text v) { vendorID_ = std::move(v); }
    const Text& vendorSecret() const { return vendorSecret_; }
    void setVendorSecret(Text v) { vendorSecret_ = std::move(v); }
    const Text& appID() const { return appID_; }
    void setAppID(Text v) { appID_ = std::move(v); }
    const Text& appSecret() const { return appSecret_; }
    void setAppSecret(Text v) { appSecret_ = std::move(v); }

private:
    Text otaServerURL_;
    Text vendorID_;
    Text vendorSecret_;
    Text appID_;
    Text appSecret_;
};

}  // namespace trovix
