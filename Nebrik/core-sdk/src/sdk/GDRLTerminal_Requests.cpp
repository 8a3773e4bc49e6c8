// The gateway request entries: each checks its input and posts its event
// with the terminal under "coreTerminal"; an absent argument leaves its key
// out, and the connector then refuses the request with an error event.
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/plugin/Plugin.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/rest-connector-gd/src/CoreErrorType.h"

namespace trovix {

namespace {

using Data = platform::Dictionary;

template <class T>
void setObject(Data& data, const char* key, const std::shared_ptr<T>& object) {
    if (object) data.set(key, platform::Value(object));
}

// Builds the record that ERROR listeners read, with the error as a 64-bit number under "error";
// callers may add a "message".
Data errorRecord(CoreErrorType error) {
    return Data{{"error", platform::Value(static_cast<std::int64_t>(error))}};
}

// A sale of a kind the gateway takes without a reader plug-in.
bool isGatewaySale(const std::shared_ptr<CoreSale>& sale) {
    // The casts serve as type tests: a non-null result means the sale is of that class or derived
    // from it. A plain CoreSale matches none of them and needs a reader.
    return std::dynamic_pointer_cast<CoreSaleTrack>(sale) || std::dynamic_pointer_cast<CoreSaleEmv>(sale) ||
           std::dynamic_pointer_cast<CoreSaleKeyed>(sale) || std::dynamic_pointer_cast<CoreSaleAppleWallet>(sale);
}

}  // namespace

// Takes the record by value so that callers can move theirs in. If no shared_ptr owns the terminal
// any more, the record goes out without "coreTerminal".
std::shared_ptr<Data> GDRLTerminal::withTerminal(Data data) {
    if (auto self = weak_from_this().lock()) data.set("coreTerminal", platform::Value(self));
    return std::make_shared<Data>(std::move(data));
}

// The sale must not be null, as it is dereferenced below; processSale checks that first. On false
// the error event has already been posted, so the caller just returns.
bool GDRLTerminal::validateCoreSaleFields(const std::shared_ptr<CoreSale>& sale) {
    // With delayed authorisation on and a reader connected the fields are not checked at all, so
    // an incomplete sale can go to the device.
    if (isDelayedAuthEnabled() && connectedDevice() != 0) return true;
    const Validator result = CoreUtil::singleton().validateFields(*sale);
    if (!result.isError()) return true;
    Data error = errorRecord(result.errorType());
    // A missing field "x" gives "Missing field: x"; if the validator names no field, the text ends
    // after the colon and space.
    error.set("message", platform::Value("Missing field: " + result.missingField().value_or(std::string())));
    sendToQueue(CoreRequestType::ERROR, std::make_shared<Data>(std::move(error)));
    return false;
}

void GDRLTerminal::processSale(const std::shared_ptr<CoreSale>& sale) {
    debug("processSale");
    if (!sale) {
        Data error = errorRecord(kCoreErrorTypeMissingField);
        error.set("message", platform::Value("Missing field: sale"));
        sendToQueue(CoreRequestType::ERROR, std::make_shared<Data>(std::move(error)));
        return;
    }
    if (!validateCoreSaleFields(sale)) return;
    // A connected reader takes precedence over the kind of sale: even a CoreSaleKeyed goes out as
    // DEVICE_REQUEST and not as SALE.
    if (connectedDevice() != 0) {
        if (!getPluginCallBack()) return;
        // Changes the host's own sale object, since the pointer is shared. It has to happen before
        // the event is posted, because a listener may read the sale on another thread straight
        // after.
        if (offlineSdkMode()) sale->setTransactionInputMethod(1);
        Data data;
        data.set("sale", platform::Value(sale));
        sendToQueue(CoreRequestType::DEVICE_REQUEST, std::make_shared<Data>(std::move(data)));
        return;
    }
    // No reader is connected here, so the sale must bring its card data with it; the kinds
    // isGatewaySale accepts go straight to the gateway.
    if (isGatewaySale(sale)) {
        Data data;
        data.set("sale", platform::Value(sale));
        sendToQueue(CoreRequestType::SALE, withTerminal(std::move(data)));
        return;
    }
    // Reached by a sale that passed validation but needs a reader while none is connected.
    CoreLogger::singleton().log(std::string("processSale: Device is not connected"));
    sendToQueue(CoreRequestType::ERROR, std::make_shared<Data>(errorRecord(kCoreErrorTypeDeviceNotConnected)));
}

void GDRLTerminal::processRefund(const std::shared_ptr<CoreRefund>& refund) {
    debug("processRefund");
    // A null refund is still posted, without its key; the same holds for the reversal, update and
    // secure card entries below.
    Data data;
    setObject(data, "refund", refund);
    sendToQueue(CoreRequestType::REFUND, withTerminal(std::move(data)));
}

void GDRLTerminal::processUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>& refund) {
    debug("processUnreferencedRefund");
    if (refund && connectedDevice() != 0) {
        auto plugin = getPluginCallBack();
        const auto cardNumber = refund->cardNumber();
        // A refund without a card number needs the reader to supply the card, so it goes to the
        // plug-in, which can report back through sendUnreferencedRefundByPlugin. With a number, or
        // with no plug-in bound, it goes on to the gateway.
        if (plugin && (!cardNumber || cardNumber->empty())) {
            plugin->onRequestUnreferencedRefund(refund);
            return;
        }
    }
    Data data;
    setObject(data, "refund", refund);
    // Both kinds of refund share the REFUND event; this entry tells the listener which one it has.
    data.set("unreferenced", platform::Value(true));
    sendToQueue(CoreRequestType::REFUND, withTerminal(std::move(data)));
}

void GDRLTerminal::processReversal(const std::shared_ptr<CoreReversal>& reversal) {
    debug("processReversal");
    sendTransactionReversal(reversal);
}

void GDRLTerminal::sendTransactionReversal(const std::shared_ptr<CoreReversal>& reversal) {
    debug("sendTransactionReversal");
    Data data;
    setObject(data, "reversal", reversal);
    sendToQueue(CoreRequestType::TRANSACTION_REVERSAL, withTerminal(std::move(data)));
}

void GDRLTerminal::getTransactions(int page, const std::shared_ptr<CoreTransactionFilter>& filter) {
    debug("getTransactions");
    const auto sessionToken = token();
    // Worked out afresh on each call, so a session token that has since gone, or is empty, turns
    // the requirement off again. Set before the event is posted so that its listener sees the
    // current value.
    setRequiresTokenForReporting(sessionToken && !sessionToken->empty());
    Data data;
    setObject(data, "filter", filter);
    data.set("page", platform::Value(static_cast<std::int64_t>(page)));
    sendToQueue(CoreRequestType::LIST_TRANSACTIONS, withTerminal(std::move(data)));
}

// The default listing: page 1 with ten results and state 2. The dates are set to empty strings,
// not left absent.
void GDRLTerminal::getTransactions() {
    auto filter = std::make_shared<CoreTransactionFilter>();
    filter->setStartDate(std::string());
    filter->setEndDate(std::string());
    filter->setResultsPerPage(10);
    filter->setState(2);
    getTransactions(1, filter);
}

void GDRLTerminal::requestSecuredUrl(const Text& schema) {
    debug("requestSecuredUrl");
    Data data;
    if (schema) data.set("schema", platform::Value(*schema));
    sendToQueue(CoreRequestType::LOGIN_REQUIRED, withTerminal(std::move(data)));
}

void GDRLTerminal::updateTransaction(const std::shared_ptr<CoreUpdate>& update) {
    debug("updateTransaction");
    Data data;
    setObject(data, "coreUpdate", update);
    sendToQueue(CoreRequestType::UPDATE_TRANSACTION, withTerminal(std::move(data)));
}

void GDRLTerminal::updateSettings(const std::shared_ptr<CoreTerminalUpdate>& update) {
    debug("updateSettings");
    Data data;
    setObject(data, "updateTerminal", update);
    sendToQueue(CoreRequestType::TERMINAL_UPDATE, withTerminal(std::move(data)));
}

void GDRLTerminal::retrieveSecureCard(const Text& merchantReference) {
    debug("retrieveSecureCard");
    {
        std::lock_guard<std::mutex> guard(wiringLock_);
        // Remembered for onCompleteReadSecureCard as well as sent below. There is one slot, so the
        // latest secure card call overwrites the operation of an earlier one.
        secureCardOperation_ = "get";
    }
    Data data;
    if (merchantReference) data.set("merchantReference", platform::Value(*merchantReference));
    data.set("operation", platform::Value("get"));
    sendToQueue(CoreRequestType::SECURE_CARD, withTerminal(std::move(data)));
}

// The gateway path shared by register, edit and delete. The operation is both remembered and put
// into the record; it must not be null, since it is stored as a string.
void GDRLTerminal::postSecureCard(const std::shared_ptr<CoreSecureCard>& card, const char* operation) {
    {
        std::lock_guard<std::mutex> guard(wiringLock_);
        secureCardOperation_ = operation;
    }
    Data data;
    setObject(data, "coreSecureCard", card);
    data.set("operation", platform::Value(operation));
    sendToQueue(CoreRequestType::SECURE_CARD, withTerminal(std::move(data)));
}

void GDRLTerminal::registerSecureCard(const std::shared_ptr<CoreSecureCard>& card) {
    debug("registerSecureCard");
    if (connectedDevice() != 0) {
        {
            // The device request carries just the card, so the operation is kept in the terminal
            // until the plug-in reports the card read. The inner scope frees the lock first:
            // getPluginCallBack takes the same non-recursive mutex, and holding it here would
            // deadlock.
            std::lock_guard<std::mutex> guard(wiringLock_);
            secureCardOperation_ = "register";
        }
        if (!getPluginCallBack()) return;
        Data data;
        setObject(data, "coreSecureCard", card);
        sendToQueue(CoreRequestType::DEVICE_REQUEST, std::make_shared<Data>(std::move(data)));
        return;
    }
    postSecureCard(card, "register");
}

void GDRLTerminal::editSecureCard(const std::shared_ptr<CoreSecureCard>& card) {
    debug("editSecureCard");
    if (connectedDevice() != 0) {
        {
            std::lock_guard<std::mutex> guard(wiringLock_);
            // An edit goes under the name "update", on this path and on the gateway path alike.
            secureCardOperation_ = "update";
        }
        if (!getPluginCallBack()) return;
        Data data;
        setObject(data, "coreSecureCard", card);
        sendToQueue(CoreRequestType::DEVICE_REQUEST, std::make_shared<Data>(std::move(data)));
        return;
    }
    postSecureCard(card, "update");
}

void GDRLTerminal::deleteSecureCard(const std::shared_ptr<CoreSecureCard>& card) {
    debug("deleteSecureCard");
    CoreLogger::singleton().log(std::string("delete SecureCard"));
    // Deletion needs no card read, so it goes to the gateway even when a reader is connected.
    postSecureCard(card, "remove");
}

void GDRLTerminal::cancelTransaction(std::function<void(std::vector<std::shared_ptr<GDRLEvent>> dropped)> dropped) {
    debug("cancelTransaction");
    auto current = controller();
    // Without a controller there is no queue to cancel, and `dropped` is not called.
    if (!current) return;
    // Either way the cancel is put at the head of the queue, ahead of the waiting events. Without
    // a handler a bare event is enough.
    if (!dropped) return current->sendToQueueAtStart(CoreRequestType::CANCEL_TRANSACTION);
    current->sendCancelToQueueAtStart(CoreRequestType::CANCEL_TRANSACTION,
                                      [dropped](std::vector<std::shared_ptr<GDRLEvent>> events) {
                                          // The controller calls its handler on the runner's queue
                                          // once the cancel has been handled, so the host's
                                          // function is passed on to the main queue. The list is
                                          // moved into that task because it must outlive this
                                          // call.
                                          onMainQueue([dropped, events = std::move(events)] { dropped(events); });
                                      });
}

// Null without a controller, and also once the last event has been released, because the
// controller does not keep it alive for this purpose.
std::shared_ptr<GDRLEvent> GDRLTerminal::lastQueuedEvent() const {
    auto current = controller();
    return current ? current->lastQueued() : nullptr;
}

}  // namespace trovix
