// The reader plug-in side of the terminal: the entries that reach the bound
// plug-in, the device entries, and the back channel through which a plug-in
// reports (each report becomes an event on the queue).
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/plugin/Plugin.h"
#include "Nebrik/core-sdk/src/sdk/plugin/PluginManager.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"
#include "Nebrik/rest-connector-gd/src/CoreErrorType.h"

namespace trovix {

namespace {

using Data = platform::Dictionary;

// The device error of a transaction the plug-in finished without a response.
constexpr int kDeviceErrorNoResponse = 57;
// The connection error a plug-in reports under "connection".
constexpr int kConnectionErrorNumber = 16;

// Every transaction input method of CoreSale, in the order a host lists them.
const std::vector<int>& defaultInputMethods() {
    // Built once, on first use, which the language makes thread-safe. The order is part of the
    // result, with 5 ahead of 4.
    static const std::vector<int> methods{1, 2, 3, 5, 4, 6, 7};
    return methods;
}

// Widens to the 64-bit integer in which the event records hold their numbers.
platform::Value number(int value) { return platform::Value(static_cast<std::int64_t>(value)); }

// A null object leaves its key out, so a listener sees a missing entry and not a null one.
template <class T>
void setObject(Data& data, const char* key, const std::shared_ptr<T>& object) {
    if (object) data.set(key, platform::Value(object));
}

}  // namespace

// ---- the plug-in slot

std::shared_ptr<Plugin> GDRLTerminal::getPluginCallBack() const {
    // Hands out a shared_ptr copied under the lock. The caller's copy keeps the plug-in alive if
    // the slot changes, and calls on it are made with the lock free, so the plug-in may call back
    // into the terminal.
    std::lock_guard<std::mutex> guard(wiringLock_);
    return pluginCallBack_;
}

void GDRLTerminal::setPluginCallBack(const std::shared_ptr<Plugin>& plugin) {
    std::lock_guard<std::mutex> guard(wiringLock_);
    pluginCallBack_ = plugin;
}

std::shared_ptr<PluginManager> GDRLTerminal::getPluginManager() const {
    std::lock_guard<std::mutex> guard(wiringLock_);
    return plugins_;
}

// More than a test: when the slot is empty it also posts the "device not connected" error. Callers
// that should stay silent use getPluginCallBack instead.
bool GDRLTerminal::isPluginNil() {
    if (getPluginCallBack()) return false;
    sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeDeviceNotConnected);
    return true;
}

void GDRLTerminal::releaseResources() {
    debug("releaseResources");
    auto plugin = getPluginCallBack();
    if (!plugin) return;
    // Called before the lock is taken, since a plug-in that binds a successor while stopping goes
    // through setPluginCallBack, which needs the same non-recursive mutex.
    plugin->stop();
    std::lock_guard<std::mutex> guard(wiringLock_);
    // A plug-in that bound a successor while stopping keeps it bound.
    if (pluginCallBack_ == plugin) pluginCallBack_.reset();
}

// ---- devices

void GDRLTerminal::initDevice(int device, int connectionType, const Text& address) {
    debug("initDevice");
    // Stored before the checks, so the choice is kept even when the settings are missing. This is
    // the requested device; connectedDevice_ changes when the plug-in reports a connection.
    device_.store(device);
    if (!getSettings()) {
        sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeSettingsMissing);
        return;
    }
    // Device 0 is recorded but starts nothing, and no event is posted.
    if (device == 0) return;
    Data data;
    data.set("device", number(device));
    if (address) data.set("address", platform::Value(*address));
    // The key here is "terminal", unlike the "coreTerminal" that withTerminal uses; a listener for
    // INIT_DEVICE has to look under this name.
    if (auto self = weak_from_this().lock()) data.set("terminal", platform::Value(self));
    data.set("deviceConnectionType", number(connectionType));
    sendToQueue(CoreRequestType::INIT_DEVICE, std::make_shared<Data>(std::move(data)));
}

std::map<std::string, std::string> GDRLTerminal::listSupportedDevices() const {
    debug("listSupportedDevices");
    auto plugins = getPluginManager();
    // Without a manager the host gets an empty map and no error event.
    return plugins ? plugins->getPaymentDevices() : std::map<std::string, std::string>{};
}

std::optional<std::vector<int>> GDRLTerminal::listSupportedInputMethods() {
    if (isPluginNil()) return std::nullopt;
    // Fetched again and tested again, because another thread may empty the slot after isPluginNil
    // has looked. In that case, or when the plug-in does not answer the operation, the default
    // list is returned.
    auto plugin = getPluginCallBack();
    if (plugin && plugin->answers(Plugin::Operation::listSupportedInputMethods)) {
        return plugin->listSupportedInputMethods();
    }
    return defaultInputMethods();
}

// ---- delayed authorisation

void GDRLTerminal::submitAmount(const std::shared_ptr<CoreSale>& sale) {
    if (isPluginNil()) return;
    auto plugin = getPluginCallBack();
    // The plug-in must offer the operation and have delayed authorisation on, and the sale must be
    // present and ask for it too. If one of these fails, the sale is not handed over and the error
    // below is posted.
    if (plugin && plugin->answers(Plugin::Operation::submitAmount) && isDelayedAuthEnabled() && sale &&
        sale->isDelayedAuthEnabled()) {
        plugin->submitAmount(sale);
        return;
    }
    sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeDelayedAuthNotSupported);
}

bool GDRLTerminal::isDelayedAuthEnabled() const {
    // Silent when no plug-in is bound: the answer is false and no event is posted, so
    // validateCoreSaleFields can ask for sales that involve no reader.
    auto plugin = getPluginCallBack();
    return plugin && plugin->answers(Plugin::Operation::isDelayedAuthEnabled) && plugin->isDelayedAuthEnabled();
}

std::optional<double> GDRLTerminal::getDelayedAuthInitialAmount() {
    auto plugin = getPluginCallBack();
    // An empty slot returns nothing without an event, whereas a plug-in that lacks the operation
    // causes an error event as well.
    if (!plugin) return std::nullopt;
    if (plugin->answers(Plugin::Operation::getDelayedAuthInitialAmount)) return plugin->getDelayedAuthInitialAmount();
    sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeDelayedAuthNotSupported);
    return std::nullopt;
}

void GDRLTerminal::enableDelayedAuth(std::optional<double> amount) {
    if (isPluginNil()) return;
    auto plugin = getPluginCallBack();
    // The second argument switches the mode on. A plug-in that refuses by returning false leads to
    // the same error as one that does not offer the operation.
    if (plugin && plugin->answers(Plugin::Operation::enableDelayedAuth) && plugin->enableDelayedAuth(amount, true)) {
        return;
    }
    sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeDelayedAuthNotSupported);
}

void GDRLTerminal::disableDelayedAuth() {
    if (isPluginNil()) return;
    auto plugin = getPluginCallBack();
    // Switching off uses the same plug-in operation with no amount and `false`, so support for
    // enabling is what gets checked. The plug-in's answer is not looked at.
    if (plugin && plugin->answers(Plugin::Operation::enableDelayedAuth)) {
        plugin->enableDelayedAuth(std::nullopt, false);
        return;
    }
    sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeDelayedAuthNotSupported);
}

// ---- entries that reach the plug-in

void GDRLTerminal::submitSignature(const std::shared_ptr<CoreSignature>& signature) {
    debug("submitSignature");
    // Checked before the plug-in is looked up, so a missing or unready signature is reported even
    // when no plug-in is bound.
    if (!signature || !signature->isReady()) {
        sendMessageToQueue(CoreRequestType::ERROR, "error", kCoreErrorTypeSignatureMissing);
        return;
    }
    if (auto plugin = getPluginCallBack()) plugin->onSignatureCompleted(signature);
}

// Like selectBTDevice and getDeviceInfo, this calls the plug-in directly on the caller's thread
// and does nothing, without an error event, when none is bound.
void GDRLTerminal::submitApplication(int application) {
    debug("submitApplication");
    if (auto plugin = getPluginCallBack()) plugin->onSelectApplicationCompleted(application);
}

void GDRLTerminal::selectBTDevice(int device) {
    debug("selectBTDevice");
    if (auto plugin = getPluginCallBack()) plugin->onSelectBluetoothCompleted(device);
}

void GDRLTerminal::getDeviceInfo() {
    debug("getDeviceInfo");
    if (auto plugin = getPluginCallBack()) plugin->deviceInfo();
}

// Goes through the event queue and not straight to the plug-in, so it waits its turn behind the
// events already queued.
void GDRLTerminal::printReceipt(const platform::Value& receipt, const platform::Value& logo) {
    Data data;
    data.set("receipt", receipt);
    data.set("bitmap", logo);
    sendToQueue(CoreRequestType::PRINT_RECEIPT, std::make_shared<Data>(std::move(data)));
}

// ---- back channel

void GDRLTerminal::sendSignatureRequired(const std::shared_ptr<CoreSale>& sale) {
    debug("sendSignatureRequired");
    // A non-zero signatureCollection sends the sale to the gateway at once, without asking the
    // host for a signature. Zero, or a null sale, leads to SIGNATURE_REQUIRED; for the null sale
    // the record has no "sale" key.
    if (sale && sale->signatureCollection() != 0) {
        sendSaleOnline(sale);
        return;
    }
    Data data;
    setObject(data, "sale", sale);
    sendToQueue(CoreRequestType::SIGNATURE_REQUIRED, std::make_shared<Data>(std::move(data)));
}

void GDRLTerminal::sendSelectApplicationRequired(const platform::Value& applications) {
    debug("sendSelectApplicationRequired");
    sendToQueue(CoreRequestType::SELECT_APPLICATION,
                std::make_shared<Data>(Data{{"applications", applications}}));
}

void GDRLTerminal::sendSelectBluetoothRequired(const platform::Value& devices) {
    debug("sendSelectBluetoothRequired");
    sendToQueue(CoreRequestType::SELECT_BT_DEVICE, std::make_shared<Data>(Data{{"devices", devices}}));
}

void GDRLTerminal::sendTransactionFinished(const std::shared_ptr<CoreSaleResponse>& response) {
    debug("sendTransactionFinished");
    // No response is reported as a device error with number 57, so TRANSACTION_FINISHED carries a
    // response each time it is posted here.
    if (!response) {
        sendDeviceError(kDeviceErrorNoResponse);
        return;
    }
    Data data;
    data.set("response", platform::Value(response));
    sendToQueue(CoreRequestType::TRANSACTION_FINISHED, std::make_shared<Data>(std::move(data)));
}

void GDRLTerminal::sendUpdateRequest(const std::shared_ptr<platform::Dictionary>& record) {
    debug("sendUpdateRequest");
    // The plug-in's own record is used, not a copy: the entries added below appear in the caller's
    // dictionary too, so it should not be changed after this call. A null record is replaced by an
    // empty one.
    auto data = record ? record : std::make_shared<Data>();
    auto update = std::make_shared<CoreUpdate>();
    const auto uniqueRef = data->text("uniqueRef");
    // A missing reference stays absent, while the e-mail and mobile number are set to empty
    // strings.
    update->setUniqueRef(uniqueRef.isFound() ? Text(uniqueRef.value()) : std::nullopt);
    update->setEmail(std::string());
    update->setMobile(std::string());
    data->set("coreUpdate", platform::Value(update));
    if (auto self = weak_from_this().lock()) data->set("coreTerminal", platform::Value(self));
    sendToQueue(CoreRequestType::UPDATE_TRANSACTION, data);
}

// Posts the same kind of record as processSale does for a gateway sale. sendSignatureRequired also
// ends here when no signature has to be asked for.
void GDRLTerminal::sendSaleOnline(const std::shared_ptr<CoreSale>& sale) {
    debug("sendSaleOnline");
    Data data;
    setObject(data, "sale", sale);
    sendToQueue(CoreRequestType::SALE, withTerminal(std::move(data)));
}

void GDRLTerminal::onCompleteReadSecureCard(const std::shared_ptr<CoreSecureCard>& card) {
    debug("onCompleteReadSecureCard");
    Data data;
    setObject(data, "coreSecureCard", card);
    // registerSecureCard or editSecureCard stored the operation when it asked the reader for the
    // card. It is put back here, so a card read for "register" reaches the gateway request with
    // that operation.
    if (const auto operation = secureCardOperation()) data.set("operation", platform::Value(*operation));
    sendToQueue(CoreRequestType::SECURE_CARD, withTerminal(std::move(data)));
}

void GDRLTerminal::sendDeviceInfo(const platform::Value& deviceInfo) {
    debug("sendDeviceInfo");
    sendToQueue(CoreRequestType::DEVICE_INFO, withTerminal(Data{{"deviceInfo", deviceInfo}}));
}

void GDRLTerminal::sendUserMessages(int message) {
    debug("sendUserMessages");
    sendMessageToQueue(CoreRequestType::MESSAGE, "message", message);
}

void GDRLTerminal::sendDeviceConnected(const std::shared_ptr<platform::Dictionary>& record) {
    debug("sendDeviceConnected");
    auto data = record ? record : std::make_shared<Data>();
    // Stored before the event is posted, so a listener for DEVICE_CONNECTED already sees the
    // device. A record without "device" gives 0, the value processSale takes as no reader.
    connectedDevice_.store(static_cast<int>(data->signedInteger("device").valueOr(0)));
    sendToQueue(CoreRequestType::DEVICE_CONNECTED, data);
}

void GDRLTerminal::sendDeviceDisconnected(int device) {
    debug("sendDeviceDisconnected");
    // Cleared before the event goes out, so a sale started in response to it no longer takes the
    // reader path.
    connectedDevice_.store(0);
    sendMessageToQueue(CoreRequestType::DEVICE_DISCONNECTED, "device", device);
}

void GDRLTerminal::sendConnectionError() {
    debug("sendConnectionError");
    sendMessageToQueue(CoreRequestType::DEVICE_CONNECTION_ERROR, "connection", kConnectionErrorNumber);
}

void GDRLTerminal::sendDeviceNotSupportedError(const std::shared_ptr<platform::Dictionary>& record) {
    debug("sendDeviceNotSupportedError");
    // A null record still produces the event, with an empty dictionary, so listeners need no null
    // check for this path.
    sendToQueue(CoreRequestType::DEVICE_ERROR, record ? record : std::make_shared<Data>());
}

void GDRLTerminal::sendDeviceError(int error) {
    debug("sendDeviceError");
    sendMessageToQueue(CoreRequestType::DEVICE_ERROR, "error", error);
}

// Posts a general ERROR event, whereas sendDeviceError puts its number into a DEVICE_ERROR event.
void GDRLTerminal::sendPermissionError(int error) {
    debug("sendError");
    sendMessageToQueue(CoreRequestType::ERROR, "error", error);
}

void GDRLTerminal::sendOnRequestAmount(const std::shared_ptr<CoreSale>& sale) {
    Data data;
    // The key is "coreSale" here, while the SALE and SIGNATURE_REQUIRED records use "sale".
    setObject(data, "coreSale", sale);
    sendToQueue(CoreRequestType::REQUEST_AMOUNT, std::make_shared<Data>(std::move(data)));
}

void GDRLTerminal::sendUnreferencedRefundByPlugin(const std::shared_ptr<CoreUnreferencedRefund>& refund) {
    debug("sendUnreferencedRefundByPlugin");
    Data data;
    setObject(data, "refund", refund);
    // This flag is what separates the event from the one processRefund posts, since both use
    // REFUND and the key "refund".
    data.set("unreferenced", platform::Value(true));
    sendToQueue(CoreRequestType::REFUND, withTerminal(std::move(data)));
}

}  // namespace trovix
