// The gateway edition's listener of the gateway terminal: a do-nothing
// implementation of every CoreAPIListener operation that a request can give
// handlers of its own. Each request makes a fresh listener, files a handler
// per callback it answers under its action key, registers the listener with
// the gateway terminal and queues its request (TVXGandrelEndpoint).
//
// The handlers live on the object (a table from (callback, action key) to a
// std::function), so one listener's handlers never change another's. A
// listener answers once: the first callback that finds a handler runs it and
// marks the listener answered; every later callback is ignored, since the
// gateway terminal delivers each result to every registered listener and a
// result carries no mark of the request it answers. `endRequest` marks a
// listener answered without a callback (a request the endpoint ended).
//
// Made by the endpoint, held by the gateway terminal's list from
// registration until its removal; handlers get the listener as an argument
// and hold it no longer. Main thread only.
#pragma once

#include "Nebrik/core-sdk/src/sdk/listener/CoreAPIListener.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace trovix {

class TVXGandrelCoreAPIListener : public CoreAPIListener,
                                  public std::enable_shared_from_this<TVXGandrelCoreAPIListener> {
public:
    // Action keys: the name a request files its handlers under.
    static constexpr const char* kActionLogin = "TVXGandrelTerminalActionLogin";
    static constexpr const char* kActionEmvSale = "TVXGandrelTerminalActionEmvSale";
    static constexpr const char* kActionSwipeSale = "TVXGandrelTerminalActionSwipeSale";
    static constexpr const char* kActionKeyedSale = "TVXGandrelTerminalActionKeyedSale";
    static constexpr const char* kActionUnreferencedRefund = "TVXGandrelTerminalActionUnreferencedRefund";
    static constexpr const char* kActionUpdateTerminal = "TVXGandrelTerminalActionUpdateTerminal";

    // Follow-ups: tip, signature, receipt. Message 19 only announces that the
    // terminal's settings were updated: it answers none of this edition's
    // requests, so no listener takes it as its answer.
    static constexpr int kSettingsUpdatedMessage = 19;

    // The twenty operations of CoreAPIListener, in its order.
    enum class Callback {
        onError,
        onDeviceError,
        onSignatureRequired,
        onLoginUrlRetrieved,
        onMessage,
        onRefundResponse,
        onSaleResponse,
        onSecureCardResponse,
        onTransactionListResponse,
        onSettingsRetrieved,
        onDeviceConnected,
        onDeviceDisconnected,
        onSelectApplication,
        onSelectBTDevice,
        onDeviceConnectionError,
        onReversalRetrieved,
        onDeviceInfoReturned,
        onRequestSetAmount,
        onRequestUpdateResponse,
        onOfflineSaleRequest,
    };

    // One callback's arguments: the number (error, message or device), the
    // text (error description or login page address), the object (a
    // response, the settings, a list) and any plain value.
    struct Arguments {
        int number = 0;
        std::optional<std::string> text;
        std::shared_ptr<void> object;
        platform::Value value;

        template <class T>
        std::shared_ptr<T> objectAs() const {
            return std::static_pointer_cast<T>(object);
        }
    };
    using Handler = std::function<void(TVXGandrelCoreAPIListener& listener, const Arguments& arguments)>;

    TVXGandrelCoreAPIListener() = default;
    ~TVXGandrelCoreAPIListener() override = default;

    // Files `handler` for `callback` under `actionKey` on this object alone.
    void setHandler(Callback callback, const std::string& actionKey, Handler handler);
    bool hasHandler(Callback callback) const;
    // Whether a handler has run, or the request was ended.
    bool answered() const { return answered_; }
    // Marks the listener answered without running a handler.
    void endRequest() { answered_ = true; }

    void onError(int error, const std::string& description) override;
    // onError's handler gets the record as its value.
    void onErrorWithRecord(int error, const std::string& description, const platform::Dictionary& record) override;
    void onDeviceError(int error, const std::string& description) override;
    void onSignatureRequired(const std::shared_ptr<CoreSignature>& signature) override;
    void onLoginUrlRetrieved(const std::optional<std::string>& url) override;
    void onMessage(int message) override;
    void onRefundResponse(const std::shared_ptr<CoreRefundResponse>& response) override;
    void onSaleResponse(const std::shared_ptr<CoreSaleResponse>& response) override;
    void onSecureCardResponse(const std::shared_ptr<CoreSecureCardResponse>& response) override;
    void onTransactionListResponse(const std::shared_ptr<CoreTransactions>& transactions) override;
    void onSettingsRetrieved(const std::shared_ptr<CoreSettings>& settings) override;
    void onDeviceConnected(int device, const platform::Value& deviceInfo) override;
    void onDeviceDisconnected(int device) override;
    void onSelectApplication(const platform::Value& applications) override;
    void onSelectBTDevice(const platform::Value& devices) override;
    void onDeviceConnectionError() override;
    void onReversalRetrieved(const std::shared_ptr<CoreResponse>& reversal) override;
    void onDeviceInfoReturned(const platform::Value& deviceInfo) override;
    void onRequestSetAmount(const std::shared_ptr<CoreSale>& sale) override;
    void onRequestUpdateResponse(const std::shared_ptr<CoreResponse>& response) override;
    void onOfflineSaleRequest(const std::shared_ptr<CoreSaleTrack>& request) override;

private:
    void dispatch(Callback callback, Arguments arguments);

    std::map<std::pair<Callback, std::string>, Handler> handlers_;
    bool answered_ = false;
};

}  // namespace trovix
