// The host side of the gateway SDK: what the gateway edition implements to
// get the results of its requests. The fan-out (CoreListener) calls these on
// the main thread, one listener after the other. Every operation is required.
// A listener is held by the terminal's lists until removed.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class CoreRefundResponse;
class CoreResponse;
class CoreSale;
class CoreSaleResponse;
class CoreSaleTrack;
class CoreSecureCardResponse;
class CoreSettings;
class CoreSignature;
class CoreTransactions;

class CoreAPIListener {
public:
    virtual ~CoreAPIListener() = default;

    // A CoreErrorType number and its text ("" when there is none).
    virtual void onError(int error, const std::string& description) = 0;
    // The same with the whole error record (among its keys "outcomeUnknown":
    // true when a request may have reached the gateway without a whole reply
    // coming back). The fan-out calls this one; by default it is onError.
    virtual void onErrorWithRecord(int error, const std::string& description, const platform::Dictionary& record) {
        (void)record;
        onError(error, description);
    }
    virtual void onDeviceError(int error, const std::string& description) = 0;
    virtual void onSignatureRequired(const std::shared_ptr<CoreSignature>& signature) = 0;
    virtual void onLoginUrlRetrieved(const std::optional<std::string>& url) = 0;
    virtual void onMessage(int message) = 0;
    virtual void onRefundResponse(const std::shared_ptr<CoreRefundResponse>& response) = 0;
    virtual void onSaleResponse(const std::shared_ptr<CoreSaleResponse>& response) = 0;
    virtual void onSecureCardResponse(const std::shared_ptr<CoreSecureCardResponse>& response) = 0;
    virtual void onTransactionListResponse(const std::shared_ptr<CoreTransactions>& transactions) = 0;
    virtual void onSettingsRetrieved(const std::shared_ptr<CoreSettings>& settings) = 0;
    // onDeviceConnected:withDeviceInfo:
    virtual void onDeviceConnected(int device, const platform::Value& deviceInfo) = 0;
    virtual void onDeviceDisconnected(int device) = 0;
    virtual void onSelectApplication(const platform::Value& applications) = 0;
    virtual void onSelectBTDevice(const platform::Value& devices) = 0;
    virtual void onDeviceConnectionError() = 0;
    virtual void onReversalRetrieved(const std::shared_ptr<CoreResponse>& reversal) = 0;
    virtual void onDeviceInfoReturned(const platform::Value& deviceInfo) = 0;
    virtual void onRequestSetAmount(const std::shared_ptr<CoreSale>& sale) = 0;
    virtual void onRequestUpdateResponse(const std::shared_ptr<CoreResponse>& response) = 0;
    virtual void onOfflineSaleRequest(const std::shared_ptr<CoreSaleTrack>& request) = 0;
};

}  // namespace trovix
