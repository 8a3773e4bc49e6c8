/*
 * Reacts to events on behalf of one terminal: it stores settings, records whether a device is
 * connected, starts device initialisation and passes transaction events to the bound plug-in.
 * Everything happens in handle, which first takes a strong reference to the terminal and then
 * picks one action by event number. Most plug-in calls depend on the connected flag, so a
 * DEVICE_CONNECTED event has to be handled before they get through. Results for the host go back
 * through the terminal's queue.
 */
#include "Nebrik/core-sdk/src/sdk/listener/GDRLTerminalListener.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/plugin/Plugin.h"
#include "Nebrik/core-sdk/src/sdk/plugin/PluginManager.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"

namespace trovix {

namespace {

template <class T>
std::shared_ptr<T> objectOf(const platform::Dictionary& data, const char* key) {
    // Null when the lookup finds no such object; the plug-in calls below pass that null on.
    return data.object<T>(key).valueOr(nullptr);
}

// The settings object inside {"settings" = settings}, or none.
std::shared_ptr<CoreSettings> innerSettings(const platform::Dictionary& data, const char* key) {
    // Undoes the nesting made by settingsRecord in RestConnectorListener.cpp. That record lacks
    // the inner key when the gateway gave no settings, which comes out here as null.
    auto inner = data.dictionary(key);
    if (!inner.isFound()) return nullptr;
    return objectOf<CoreSettings>(inner.valueOr({}), "settings");
}

}  // namespace

GDRLTerminalListener::GDRLTerminalListener(const std::shared_ptr<GDRLTerminal>& terminal)
    : terminalConnetor_(terminal) {}

void GDRLTerminalListener::handle(const std::shared_ptr<GDRLEvent>& event) {
    CoreLogger::singleton().log(std::string("CoreAPIBase handle"));
    auto terminal = terminalConnetor_.lock();
    // The strong reference keeps the terminal alive for the rest of the call; once it is gone the
    // event is dropped.
    if (!terminal) return;
    static const platform::Dictionary kEmpty;
    const platform::Dictionary& data = event->eventData() ? *event->eventData() : kEmpty;
    auto plugin = terminal->getPluginCallBack();
    // Worked out before the switch, so a connect or disconnect event affects forwarding from the
    // next event on.
    const bool forward = plugin && connected();

    switch (event->requestType()) {
    case CoreRequestType::SETTINGS_RECEIVED:
        if (data.contains("settings")) {
            terminal->setSettings(innerSettings(data, "settings"));
            platform::Dictionary out;
            // Reads the settings back from the terminal, so the host is told what is actually
            // stored. With none stored the key is left out, and the host's onSettingsRetrieved
            // receives null.
            if (auto stored = terminal->getSettings()) out.set("settings", platform::Value(stored));
            terminal->sendToQueue(CoreRequestType::SETTINGS_RETRIEVED,
                                  std::make_shared<platform::Dictionary>(std::move(out)));
        } else if (data.contains("terminalUpdateResponse")) {
            // Settings that follow a terminal update are stored the same way but announced with
            // message 19 instead of SETTINGS_RETRIEVED.
            terminal->setSettings(innerSettings(data, "terminalUpdateResponse"));
            terminal->sendMessageToQueue(CoreRequestType::MESSAGE, "message", 19);
        }
        return;
    case CoreRequestType::DEVICE_CONNECTED:
        connected_.store(true);
        return;
    case CoreRequestType::DEVICE_DISCONNECTED:
        connected_.store(false);
        return;
    case CoreRequestType::CANCEL_TRANSACTION:
        if (forward) plugin->cancelTransaction();
        return;
    case CoreRequestType::SALE_RESPONSE:
        if (forward) plugin->onSaleRetrieved(objectOf<CoreSaleResponse>(data, "response"));
        return;
    case CoreRequestType::ERROR:
        if (forward) plugin->onErrorPerm();
        return;
    case CoreRequestType::REVERSAL_RESPONSE:
        if (forward) plugin->onReversalCompleted(objectOf<CoreResponse>(data, "reversal"));
        return;
    case CoreRequestType::PRINT_RECEIPT:
        if (forward && plugin->answers(Plugin::Operation::requestPrint)) plugin->requestPrint(event->eventData());
        return;
    case CoreRequestType::INIT_DEVICE: {
        // Needs the plug-in manager but neither a bound plug-in nor a connection, as
        // initialisation comes before both can be relied on.
        auto plugins = terminal->getPluginManager();
        if (!plugins) return;
        auto target = objectOf<GDRLTerminal>(data, "terminal");
        auto address = data.text("address");
        // A terminal named in the record takes precedence over the bound one. A missing address is
        // passed as nullopt, and missing device numbers as 0.
        plugins->initialize(target ? target : terminal,
                            address.isFound() ? std::optional<std::string>(address.value()) : std::nullopt,
                            static_cast<int>(data.signedInteger("device").valueOr(0)),
                            static_cast<int>(data.signedInteger("deviceConnectionType").valueOr(0)));
        return;
    }
    case CoreRequestType::DEVICE_REQUEST:
        if (!forward) return;
        // The key's presence decides: a record with both keys is treated as a card registration,
        // and its sale is not looked at.
        if (data.contains("coreSecureCard")) {
            plugin->onRequestSecureCard(objectOf<CoreSecureCard>(data, "coreSecureCard"));
        } else {
            plugin->onRequestCard(objectOf<CoreSale>(data, "sale"));
        }
        return;
    case CoreRequestType::TERMINAL_OFFLINE:
        // Tests plugin rather than forward, so the plug-in learns of the offline switch even with
        // no device connected.
        if (plugin && plugin->answers(Plugin::Operation::terminalWasSetToOffline)) plugin->terminalWasSetToOffline();
        return;
    default:
        return;
    }
}

}  // namespace trovix
