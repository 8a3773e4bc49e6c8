// VASMerchantConfig: one merchant of an NFC value-added-services read, made by
// the app and handed to the NFC detection request, which encodes and checks
// each field: `protocolMode` (VAS protocol mode, initially 0), `merchantID`,
// `filter` (hex) and `url`, the texts initially empty.
//
// A plain value: no lock; the app fills it before the request and the
// request only reads it.
#pragma once

#include "Platform/Records/Object.h"

#include <cstdint>
#include <string>

namespace trovix {

class VASMerchantConfig : public platform::Object {
public:
    VASMerchantConfig() = default;

    std::int32_t protocolMode() const { return protocolMode_; }
    void setProtocolMode(std::int32_t v) { protocolMode_ = v; }
    const std::string& merchantID() const { return merchantID_; }
    void setMerchantID(std::string v) { merchantID_ = std::move(v); }
    const std::string& filter() const { return filter_; }
    void setFilter(std::string v) { filter_ = std::move(v); }
    const std::string& url() const { return url_; }
    void setUrl(std::string v) { url_ = std::move(v); }

    // Field by field (the object base has no value of its own to compare).
    bool operator==(const VASMerchantConfig& other) const {
        return protocolMode_ == other.protocolMode_ && merchantID_ == other.merchantID_ && filter_ == other.filter_ &&
               url_ == other.url_;
    }

private:
    std::int32_t protocolMode_ = 0;
    std::string merchantID_;
    std::string filter_;
    std::string url_;
};

}  // namespace trovix
