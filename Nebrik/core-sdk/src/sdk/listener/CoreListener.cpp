/*
 * Turns a result event into one call on each of the host's listeners. An event enters through
 * handle or handleThen, is posted to the main queue, and there deliver looks its number up in a
 * fixed table whose row names the listener operation and unpacks the event's record into
 * arguments. A number without a row reaches no listener, yet the continuation still runs. The
 * listener list is the only state; its mutex is held just long enough to change or copy it, never
 * while a listener runs. The object must be owned by a shared_ptr before an event is handed over.
 */
#include "Nebrik/core-sdk/src/sdk/listener/CoreListener.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/plugin/Plugin.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

namespace {

using Data = platform::Dictionary;

// Gives null when the lookup finds no such object, so a listener can be called with a null
// response, for example when a request succeeded without a result.
template <class T>
std::shared_ptr<T> objectOf(const Data& data, const char* key) {
    return data.object<T>(key).valueOr(nullptr);
}

// A missing number becomes 0, so the listener cannot tell an absent key from a stored 0.
int integerOf(const Data& data, const char* key) {
    return static_cast<int>(data.signedInteger(key).valueOr(0));
}

// Copies the stored value out, whatever its kind, so the listener does not depend on the record's
// lifetime; an absent key gives a default Value.
platform::Value valueOf(const Data& data, const char* key) {
    const platform::Value* found = data.get(key);
    return found ? *found : platform::Value();
}

std::shared_ptr<GDRLTerminal> terminalOf(const Data& data) { return objectOf<GDRLTerminal>(data, "coreTerminal"); }

// One row per delivered event: the operation's short name for the debug
// line, and the call.
struct Delivery {
    int number;
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever a call needs
    // has to come from the record.
    void (*call)(CoreAPIListener&, const Data&);
};

// Event numbers should stay unique here, since the first matching row wins. TRANSACTION_FINISHED
// and SALE_RESPONSE both end in onSaleResponse, but deliver can hold back only the second. A wrong
// key in a row does not fail; it silently yields null, 0 or an empty value.
constexpr Delivery kDeliveries[] = {
    {CoreRequestType::TRANSACTION_FINISHED, "onSaleResponse",
     [](CoreAPIListener& l, const Data& d) { l.onSaleResponse(objectOf<CoreSaleResponse>(d, "response")); }},
    {CoreRequestType::SALE_RESPONSE, "onSaleResponse",
     [](CoreAPIListener& l, const Data& d) { l.onSaleResponse(objectOf<CoreSaleResponse>(d, "response")); }},
    {CoreRequestType::SECURE_CARD_RESPONSE, "onSecureCardResponse",
     [](CoreAPIListener& l, const Data& d) {
         l.onSecureCardResponse(objectOf<CoreSecureCardResponse>(d, "coreSecureCardResponse"));
     }},
    {CoreRequestType::MESSAGE, "onMessage",
     [](CoreAPIListener& l, const Data& d) { l.onMessage(integerOf(d, "message")); }},
    // The event's sale is not passed on: the host gets a new, empty signature.
    {CoreRequestType::SIGNATURE_REQUIRED, "onSignatureRequired",
     [](CoreAPIListener& l, const Data&) { l.onSignatureRequired(std::make_shared<CoreSignature>()); }},
    {CoreRequestType::LOGIN_URL, "onLoginUrlRetrieved",
     [](CoreAPIListener& l, const Data& d) {
         // Keeps a missing url (nullopt) apart from one that is present but empty.
         auto url = d.text("url");
         l.onLoginUrlRetrieved(url.isFound() ? std::optional<std::string>(url.valueOr({})) : std::nullopt);
     }},
    {CoreRequestType::TRANSACTION_LIST, "onTransactionListResponse",
     [](CoreAPIListener& l, const Data& d) {
         l.onTransactionListResponse(objectOf<CoreTransactions>(d, "transactions"));
     }},
    {CoreRequestType::REFUND_RESPONSE, "onRefundResponse",
     [](CoreAPIListener& l, const Data& d) { l.onRefundResponse(objectOf<CoreRefundResponse>(d, "response")); }},
    {CoreRequestType::ERROR, "onError",
     [](CoreAPIListener& l, const Data& d) { l.onErrorWithRecord(integerOf(d, "error"), d.textOr("message"), d); }},
    {CoreRequestType::DEVICE_ERROR, "onDeviceError",
     [](CoreAPIListener& l, const Data& d) { l.onDeviceError(integerOf(d, "error"), d.textOr("message")); }},
    {CoreRequestType::SETTINGS_RETRIEVED, "onSettingsRetrieved",
     [](CoreAPIListener& l, const Data& d) { l.onSettingsRetrieved(objectOf<CoreSettings>(d, "settings")); }},
    {CoreRequestType::DEVICE_CONNECTED, "onDeviceConnected",
     [](CoreAPIListener& l, const Data& d) {
         l.onDeviceConnected(integerOf(d, "device"), valueOf(d, "deviceInfo"));
     }},
    {CoreRequestType::DEVICE_DISCONNECTED, "onDeviceDisconnected",
     [](CoreAPIListener& l, const Data& d) { l.onDeviceDisconnected(integerOf(d, "device")); }},
    {CoreRequestType::SELECT_APPLICATION, "onSelectApplication",
     [](CoreAPIListener& l, const Data& d) { l.onSelectApplication(valueOf(d, "applications")); }},
    {CoreRequestType::SELECT_BT_DEVICE, "onSelectBTDevice",
     [](CoreAPIListener& l, const Data& d) { l.onSelectBTDevice(valueOf(d, "devices")); }},
    {CoreRequestType::DEVICE_CONNECTION_ERROR, "onDeviceConnectionError",
     [](CoreAPIListener& l, const Data&) { l.onDeviceConnectionError(); }},
    {CoreRequestType::REVERSAL_RESPONSE, "onReversalRetrieved",
     [](CoreAPIListener& l, const Data& d) { l.onReversalRetrieved(objectOf<CoreResponse>(d, "reversal")); }},
    {CoreRequestType::DEVICE_INFO, "onDeviceInfoReturned",
     [](CoreAPIListener& l, const Data& d) { l.onDeviceInfoReturned(valueOf(d, "deviceInfo")); }},
    {CoreRequestType::REQUEST_AMOUNT, "onRequestSetAmount",
     [](CoreAPIListener& l, const Data& d) { l.onRequestSetAmount(objectOf<CoreSale>(d, "coreSale")); }},
    {CoreRequestType::UPDATE_RESPONSE, "updateResponse",
     [](CoreAPIListener& l, const Data& d) {
         l.onRequestUpdateResponse(objectOf<CoreResponse>(d, "updateResponse"));
     }},
    {CoreRequestType::OFFLINE_SALE, "onOfflineSaleRequest",
     [](CoreAPIListener& l, const Data& d) {
         l.onOfflineSaleRequest(objectOf<CoreSaleTrack>(d, "offlineRequest"));
     }},
};

// Null means the event is not meant for the host. SETTINGS_RECEIVED is such a case: the terminal
// listener stores those settings first and then sends SETTINGS_RETRIEVED, which has a row.
const Delivery* deliveryFor(int number) {
    for (const auto& row : kDeliveries) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

}  // namespace

CoreListener::CoreListener(std::shared_ptr<CoreAPIListener> first) {
    // A null first listener leaves the list empty, so deliver can call every entry without a null
    // check; addListener keeps the same rule.
    if (first) listenerList_.push_back(std::move(first));
}

void CoreListener::addListener(const std::shared_ptr<CoreAPIListener>& listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> guard(lock_);
    listenerList_.push_back(listener);
}

void CoreListener::removeListener(const std::shared_ptr<CoreAPIListener>& listener) {
    std::lock_guard<std::mutex> guard(lock_);
    // The size test and the erase share one lock, so the list cannot change between them. With [A,
    // B], removing A leaves [B]; removing B after that does nothing.
    if (listenerList_.size() <= 1) return;
    std::erase(listenerList_, listener);
}

std::vector<std::shared_ptr<CoreAPIListener>> CoreListener::listenerList() const {
    // The copy holds a strong reference to each listener, so one that is removed during a delivery
    // stays alive until the delivery ends.
    std::lock_guard<std::mutex> guard(lock_);
    return listenerList_;
}

void CoreListener::handle(const std::shared_ptr<GDRLEvent>& event) {
    handleThen(event, [] {});
}

void CoreListener::handleThen(const std::shared_ptr<GDRLEvent>& event, std::function<void()> done) {
    // The posted task holds this reference, so the fan-out outlives the wait in the main queue
    // even if its owner lets go of it.
    auto self = shared_from_this();
    platform::Scheduler::current()->mainQueue().post([self, event, done = std::move(done)] {
        // The snapshot is taken when the task runs, not when it is posted, so a listener added in
        // between still hears the event. The event must not be null and done must be callable, as
        // neither is checked; done comes last because it lets the runner continue.
        deliver(*event, self->listenerList());
        done();
    });
}

void CoreListener::deliver(const GDRLEvent& event, const std::vector<std::shared_ptr<CoreAPIListener>>& listeners) {
    const Delivery* row = deliveryFor(event.requestType());
    if (!row) return;
    static const Data kEmpty;
    // An event without a record is read as an empty one, so the row's call still happens, with
    // default arguments.
    const Data& data = event.eventData() ? *event.eventData() : kEmpty;
    const int number = event.requestType();
    if (number == CoreRequestType::SALE_RESPONSE) {
        // With a reader plug-in device connected the plug-in finishes the sale.
        auto terminal = terminalOf(data);
        // Ends the delivery for all listeners; GDRLTerminalListener passes the same event to the
        // plug-in. A record without coreTerminal skips this test and goes to the host, which is
        // why runSale puts the terminal into the record.
        if (terminal && terminal->isConnectedDevice()) return;
    }
    for (const auto& listener : listeners) {
        if (number == CoreRequestType::OFFLINE_SALE) {
            auto terminal = terminalOf(data);
            // The plug-in is told before the listener is called. Without a terminal, a device
            // number or a bound plug-in this step is skipped, and the listener still gets the
            // sale.
            if (terminal && terminal->device() != 0) {
                if (auto plugin = terminal->getPluginCallBack()) plugin->transactionWentOffline();
            }
        }
        CoreLogger::singleton().log(std::string(LOG_NAME) + row->name);
        row->call(*listener, data);
    }
}

}  // namespace trovix
