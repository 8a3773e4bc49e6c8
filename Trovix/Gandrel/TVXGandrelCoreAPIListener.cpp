/*
 * Turns the gateway terminal's callbacks into one call of one stored handler. The callback methods
 * pack what they receive into an Arguments value and pass it to dispatch, which searches handlers_
 * for a match and runs it. The flag answered_ then closes the listener, so later callbacks do
 * nothing. Handlers have to be filed with setHandler before results can arrive, since a callback
 * that finds no handler is dropped and not kept for later.
 */
#include "Trovix/Gandrel/TVXGandrelCoreAPIListener.h"

namespace trovix {

using C = TVXGandrelCoreAPIListener::Callback;

// A second handler for the same callback and action key replaces the first; the same callback
// under another key is a separate entry.
void TVXGandrelCoreAPIListener::setHandler(Callback callback, const std::string& actionKey, Handler handler) {
    handlers_[{callback, actionKey}] = std::move(handler);
}

bool TVXGandrelCoreAPIListener::hasHandler(Callback callback) const {
    // An entry holding an empty std::function does not count, in step with dispatch, which skips
    // it too.
    for (const auto& [key, handler] : handlers_)
        if (key.first == callback && handler) return true;
    return false;
}

void TVXGandrelCoreAPIListener::dispatch(Callback callback, Arguments arguments) {
    if (answered_) return;
    // The map is sorted by callback, then by action key. If onError were filed under both
    // kActionLogin and kActionEmvSale, the EMV sale handler would run, as its key sorts first, and
    // the login one would not.
    for (const auto& [key, handler] : handlers_) {
        if (key.first != callback || !handler) continue;
        // Set before the handler runs, so a callback arriving during that run is ignored. A
        // callback without a handler never gets this far and leaves the listener open.
        answered_ = true;
        // The handler may give the listener away (its removal); keep it for the call.
        auto keep = weak_from_this().lock();
        // Runs a copy, because the handler may replace its own entry through the listener it is
        // given, and a std::function must not be destroyed while it runs.
        Handler run = handler;
        run(*this, arguments);
        return;
    }
}

void TVXGandrelCoreAPIListener::onError(int error, const std::string& description) {
    dispatch(C::onError, {error, description, nullptr, {}});
}
void TVXGandrelCoreAPIListener::onErrorWithRecord(int error, const std::string& description,
                                                  const platform::Dictionary& record) {
    // Shares onError's handlers, which can tell this case by the record in the value.
    dispatch(C::onError, {error, description, nullptr, platform::Value(record)});
}
void TVXGandrelCoreAPIListener::onDeviceError(int error, const std::string& description) {
    dispatch(C::onDeviceError, {error, description, nullptr, {}});
}
void TVXGandrelCoreAPIListener::onSignatureRequired(const std::shared_ptr<CoreSignature>& signature) {
    dispatch(C::onSignatureRequired, {0, std::nullopt, signature, {}});
}
void TVXGandrelCoreAPIListener::onLoginUrlRetrieved(const std::optional<std::string>& url) {
    dispatch(C::onLoginUrlRetrieved, {0, url, nullptr, {}});
}
void TVXGandrelCoreAPIListener::onMessage(int message) {
    // Returning before dispatch leaves the listener unanswered, so a message 20 that follows a 19
    // still reaches its handler.
    if (message == kSettingsUpdatedMessage) return;
    dispatch(C::onMessage, {message, std::nullopt, nullptr, {}});
}
void TVXGandrelCoreAPIListener::onRefundResponse(const std::shared_ptr<CoreRefundResponse>& response) {
    // The object is held as shared_ptr<void>, which keeps it alive but forgets its type. objectAs
    // casts without a check, so a handler must ask for exactly the type passed here.
    dispatch(C::onRefundResponse, {0, std::nullopt, response, {}});
}
void TVXGandrelCoreAPIListener::onSaleResponse(const std::shared_ptr<CoreSaleResponse>& response) {
    dispatch(C::onSaleResponse, {0, std::nullopt, response, {}});
}
void TVXGandrelCoreAPIListener::onSecureCardResponse(const std::shared_ptr<CoreSecureCardResponse>& response) {
    dispatch(C::onSecureCardResponse, {0, std::nullopt, response, {}});
}
void TVXGandrelCoreAPIListener::onTransactionListResponse(const std::shared_ptr<CoreTransactions>& transactions) {
    dispatch(C::onTransactionListResponse, {0, std::nullopt, transactions, {}});
}
void TVXGandrelCoreAPIListener::onSettingsRetrieved(const std::shared_ptr<CoreSettings>& settings) {
    dispatch(C::onSettingsRetrieved, {0, std::nullopt, settings, {}});
}
void TVXGandrelCoreAPIListener::onDeviceConnected(int device, const platform::Value& deviceInfo) {
    dispatch(C::onDeviceConnected, {device, std::nullopt, nullptr, deviceInfo});
}
void TVXGandrelCoreAPIListener::onDeviceDisconnected(int device) {
    dispatch(C::onDeviceDisconnected, {device, std::nullopt, nullptr, {}});
}
void TVXGandrelCoreAPIListener::onSelectApplication(const platform::Value& applications) {
    dispatch(C::onSelectApplication, {0, std::nullopt, nullptr, applications});
}
void TVXGandrelCoreAPIListener::onSelectBTDevice(const platform::Value& devices) {
    dispatch(C::onSelectBTDevice, {0, std::nullopt, nullptr, devices});
}
// The handler sees the defaults: number 0, no text, a null object and a default value.
void TVXGandrelCoreAPIListener::onDeviceConnectionError() { dispatch(C::onDeviceConnectionError, {}); }
void TVXGandrelCoreAPIListener::onReversalRetrieved(const std::shared_ptr<CoreResponse>& reversal) {
    dispatch(C::onReversalRetrieved, {0, std::nullopt, reversal, {}});
}
void TVXGandrelCoreAPIListener::onDeviceInfoReturned(const platform::Value& deviceInfo) {
    dispatch(C::onDeviceInfoReturned, {0, std::nullopt, nullptr, deviceInfo});
}
void TVXGandrelCoreAPIListener::onRequestSetAmount(const std::shared_ptr<CoreSale>& sale) {
    dispatch(C::onRequestSetAmount, {0, std::nullopt, sale, {}});
}
void TVXGandrelCoreAPIListener::onRequestUpdateResponse(const std::shared_ptr<CoreResponse>& response) {
    dispatch(C::onRequestUpdateResponse, {0, std::nullopt, response, {}});
}
void TVXGandrelCoreAPIListener::onOfflineSaleRequest(const std::shared_ptr<CoreSaleTrack>& request) {
    dispatch(C::onOfflineSaleRequest, {0, std::nullopt, request, {}});
}

}  // namespace trovix
