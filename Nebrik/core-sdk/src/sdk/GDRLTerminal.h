// The gateway terminal: the one CoreTerminal of the process through which
// the gateway SDK is configured and every gateway operation is requested.
// No entry does network work: each checks its input, packs it into a record
// and posts it as a numbered event on the terminal's event controller, whose
// runner hands it to the listeners (the connector runs the gateway
// operation, the fan-out delivers results to the host's CoreAPIListeners on
// the main queue, the terminal listener keeps the terminal's state).
//
// `init:` wires it: a new controller (the one it replaces is retired: it
// takes no new events, finishes its queue and ends its runner), connector,
// fan-out and listener list; until the first `init:` the entries post
// nothing. Credentials, URL, settings and the offline flag survive a new
// `init:`.
//
// It also reads the host's configuration file: the gateway URLs by mode, a
// custom URL entry and the integration token from the main bundle's
// "payconfig.xml", with the terminal as the file's parse delegate. The URL
// and token slots keep their values from earlier reads: an entry missing
// from the file leaves its slot as it was. The token and the last character
// run seen (which may be the untrimmed token) are secrets: kept out of the
// property table and never logged, like the secret and the session token.
//
// A reader plug-in may drive the card reader for the terminal: the
// terminal's plug-in manager makes it (event 34, `initDevice`), the plug-in
// binds itself (`setPluginCallBack`) and reports back through the
// CoreTerminalConnector operations. The product has no plug-in class, so no
// plug-in is ever bound and those paths stay idle.
//
// Threads: entries are called on the main queue (the listener lists are
// changed there only; a change asked for elsewhere is posted to it). The
// runner stores settings (swapped whole) and a health check may set the
// offline flag; both are read and written under the object's lock. Posting
// takes the controller's lock. The singleton lives for the process; reads of
// the file are serialised by the terminal.
#pragma once

#include "Nebrik/core-sdk/src/sdk/plugin/CoreTerminalConnector.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Platform/Resources/XmlEventReader.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CoreAPIListener;
class CoreApplication;
class CoreCaCertificate;
class CoreController;
class CoreEmvTag;
class CoreEventListener;
class CoreListener;
class CoreMerchantDetails;
class CoreRefund;
class CoreReversal;
class CoreSale;
class CoreSaleResponse;
class CoreSecureCard;
class CoreSettings;
class CoreSignature;
class CoreTerminalUpdate;
class CoreTransactionFilter;
class GDRLEvent;
class CoreUnreferencedRefund;
class CoreUpdate;
class Plugin;
class PluginManager;
class RestConnectorListener;

class GDRLTerminal : public CoreTerminal,
                     public platform::XmlEventReaderDelegate,
                     public CoreTerminalConnector,
                     public std::enable_shared_from_this<GDRLTerminal> {
public:
    // The one instance, made on first call (all fields empty or 0).
    static GDRLTerminal& singleton();

    GDRLTerminal() = default;
    ~GDRLTerminal() override;

    // For tests that run one after another in one process: every field back
    // to what a new terminal has (credentials, token, URLs, settings, mode,
    // listeners, plug-in, devices), the current controller retired.
    void resetForTesting();

    static constexpr const char* LOG_NAME = "GDRLTerminal: ";
    static constexpr const char* kSdkVersion = "1_4_6";

    // ---- life cycle and listeners
    // Wires the terminal with the host's listener as the only one; may be
    // called again (see the class comment).
    void init(const std::shared_ptr<CoreAPIListener>& listener);
    void addListener(const std::shared_ptr<CoreAPIListener>& listener);
    // Only while more than one listener is registered.
    void removeListener(const std::shared_ptr<CoreAPIListener>& listener);
    std::vector<std::shared_ptr<CoreAPIListener>> listenerList() const;
    std::shared_ptr<CoreListener> listenerApi() const;
    // Register an event listener on the controller for the fan-out's, the
    // connector's or the terminal listener's numbers.
    void addAPIListener(const std::shared_ptr<CoreEventListener>& listener);
    void addConnectorListener(const std::shared_ptr<CoreEventListener>& listener);
    void addCoreAPIBaseListener(const std::shared_ptr<CoreEventListener>& listener);
    std::shared_ptr<CoreController> controller() const;
    std::shared_ptr<RestConnectorListener> connector() const;

    // ---- configuration
    // An empty or absent URL posts error 12 and changes nothing; otherwise
    // sets URL and credentials, reads the integration token and asks for
    // the settings (event 15). Both ways reload the regional BIN table.
    void initWithCustomUrlConfiguration(const Text& terminalId, const Text& secret, const Text& url);
    // initWithConfiguration:withSecret:andUrl: the file's URL for the mode
    // (the named custom entry in mode 0 when a name is given).
    void initWithConfigurationAndUrl(const Text& terminalId, const Text& secret, const Text& customName);
    void initWithConfiguration(const Text& terminalId, const Text& secret);
    // initWithConfiguration:withSecret:withTerminalType: "INTERNET" if true, else "CHP".
    void initWithConfigurationWithTerminalType(const Text& terminalId, const Text& secret, bool internet);
    // initWithConfiguration:withSecret:withSettings: with the settings given
    // rather than fetched. A missing argument posts 11 and answers false,
    // changing nothing; no URL in the file posts 20 and answers false;
    // otherwise posts 21 with the settings and answers true.
    bool initWithConfigurationWithSettings(const Text& terminalId, const Text& secret,
                                           const std::shared_ptr<CoreSettings>& settings);
    void retrieveSettings();
    // Stores the settings (whole) and takes their currency.
    void setSettings(const std::shared_ptr<CoreSettings>& settings);
    std::shared_ptr<CoreSettings> getSettings() const;
    int getCurrency() const { return currency(); }
    std::shared_ptr<std::vector<std::shared_ptr<CoreApplication>>> getApplications() const;
    std::shared_ptr<std::vector<std::shared_ptr<CoreCaCertificate>>> getCertificates() const;
    std::shared_ptr<std::vector<std::shared_ptr<CoreEmvTag>>> getEmvTags() const;
    static std::string getSdkVersion() { return kSdkVersion; }
    static std::shared_ptr<CoreMerchantDetails> populateMerchantDetails(const std::shared_ptr<CoreSettings>& settings);
    static void log(const Text& text);

    // The mode, and with it the debug logger's mode: any non-zero mode turns
    // debug mode on, 0 turns it off (and deletes the log file).
    void setMode(int mode);
    // Mode 1 (test URL, debug mode on) or 0.
    void setDebug(bool debug);

    // ---- gateway requests (each posts its event; see the event numbers)
    void processSale(const std::shared_ptr<CoreSale>& sale);
    void processRefund(const std::shared_ptr<CoreRefund>& refund);
    void processUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>& refund);
    void processReversal(const std::shared_ptr<CoreReversal>& reversal);
    void sendTransactionReversal(const std::shared_ptr<CoreReversal>& reversal) override;
    // getTransactions:usingFilter:
    void getTransactions(int page, const std::shared_ptr<CoreTransactionFilter>& filter);
    // Page 1 with the default filter: no dates, 10 a page, both batch states.
    void getTransactions();
    void requestSecuredUrl(const Text& schema);
    void updateTransaction(const std::shared_ptr<CoreUpdate>& update);
    void updateSettings(const std::shared_ptr<CoreTerminalUpdate>& update);
    void retrieveSecureCard(const Text& merchantReference);
    void registerSecureCard(const std::shared_ptr<CoreSecureCard>& card);
    void editSecureCard(const std::shared_ptr<CoreSecureCard>& card);
    void deleteSecureCard(const std::shared_ptr<CoreSecureCard>& card);
    // Puts a cancel at the head of the queue. `dropped`, when given, hears on
    // the main queue, before message 71 arrives, which requests the cancel
    // dropped (the events as they were queued; possibly none).
    void cancelTransaction(std::function<void(std::vector<std::shared_ptr<GDRLEvent>> dropped)> dropped = {});
    // The event posted last on the current controller (none before init:),
    // by which a caller knows its request among those a cancel dropped.
    std::shared_ptr<GDRLEvent> lastQueuedEvent() const;
    Text secureCardOperation() const;

    // ---- offline mode
    bool getOfflineMode() const { return offlineSdkMode(); }
    // Asks the health checker whether the change is allowed; answers that.
    bool setOfflineMode(bool offline);
    void setToOffline(bool offline);

    // ---- queue forwarding (nothing before `init:`)
    void sendToQueue(int number, std::shared_ptr<platform::Dictionary> data);
    void sendObjectToQueue(int number, const std::string& key, const std::optional<platform::Value>& object);
    void sendMessageToQueue(int number, const std::string& key, int message) override;

    // ---- reader plug-in and devices
    // initDevice:withConnectionType:withBluetoothAddress: records the device;
    // with settings and a device other than 0 posts 34 for the plug-in
    // manager; without settings posts error 15.
    void initDevice(int device, int connectionType, const Text& address);
    // Class name -> display name of the plug-in devices there are.
    std::map<std::string, std::string> listSupportedDevices() const;
    // None (and error 45) without a plug-in; the plug-in's list if it has
    // one; else every input method, 1, 2, 3, 5, 4, 6, 7.
    std::optional<std::vector<int>> listSupportedInputMethods();
    // True, after posting error 45, when no plug-in is bound.
    bool isPluginNil();
    std::shared_ptr<Plugin> getPluginCallBack() const;
    std::shared_ptr<Plugin> pluginCallBack() const { return getPluginCallBack(); }
    void setPluginCallBack(const std::shared_ptr<Plugin>& plugin) override;
    // Delayed authorisation through the plug-in; error 46 where it has none
    // or refuses.
    void submitAmount(const std::shared_ptr<CoreSale>& sale);
    bool isDelayedAuthEnabled() const;
    std::optional<double> getDelayedAuthInitialAmount();
    void enableDelayedAuth(std::optional<double> amount);
    void disableDelayedAuth();
    // The plug-in's onSignatureCompleted when the signature is ready, else
    // error 13.
    void submitSignature(const std::shared_ptr<CoreSignature>& signature);
    void submitApplication(int application);
    void selectBTDevice(int device);
    void getDeviceInfo();
    int getDevice() const { return connectedDevice_.load(); }
    bool isConnectedDevice() const { return connectedDevice_.load() != 0; }
    int connectedDevice() const { return connectedDevice_.load(); }
    void disconnectDevice() { releaseResources(); }
    void releaseResources() override;
    std::shared_ptr<PluginManager> getPluginManager() const;
    int device() const { return device_.load(); }
    void setDevice(int device) { device_.store(device); }
    // printReceipt:withLogo: posts 32 {"receipt", "bitmap"}.
    void printReceipt(const platform::Value& receipt, const platform::Value& logo);

    // ---- back channel of the bound plug-in
    void sendSignatureRequired(const std::shared_ptr<CoreSale>& sale) override;
    void sendSelectApplicationRequired(const platform::Value& applications) override;
    void sendSelectBluetoothRequired(const platform::Value& devices) override;
    void sendTransactionFinished(const std::shared_ptr<CoreSaleResponse>& response) override;
    void sendUpdateRequest(const std::shared_ptr<platform::Dictionary>& record) override;
    void sendSaleOnline(const std::shared_ptr<CoreSale>& sale) override;
    void onCompleteReadSecureCard(const std::shared_ptr<CoreSecureCard>& card) override;
    void sendDeviceInfo(const platform::Value& deviceInfo) override;
    void sendUserMessages(int message) override;
    void sendDeviceConnected(const std::shared_ptr<platform::Dictionary>& record) override;
    void sendDeviceDisconnected(int device) override;
    void sendConnectionError() override;
    void sendDeviceNotSupportedError(const std::shared_ptr<platform::Dictionary>& record) override;
    void sendDeviceError(int error) override;
    void sendPermissionError(int error) override;
    void sendOnRequestAmount(const std::shared_ptr<CoreSale>& sale) override;
    void sendUnreferencedRefundByPlugin(const std::shared_ptr<CoreUnreferencedRefund>& refund) override;

    // retrieveUrlFromResourceFile: records the name, reads the file, then
    // by `mode`: 2 the development URL, 1 the test URL, otherwise the custom
    // entry when a name is given, else the live URL. Nothing when the file
    // does not read; no fallback between slots.
    Text retrieveUrlFromResourceFile(const Text& customName);
    Text retrieveUrlFromResourceFile() { return retrieveUrlFromResourceFile(std::nullopt); }
    // The token the file gives (trimmed), or the one an earlier read left;
    // nothing when the file does not read.
    Text retrieveIsvTokenFromResourceFile();

    // The file's parse callbacks.
    void didStartElement(const std::string& name, const platform::XmlAttributes& attributes) override;
    void foundCharacters(const std::string& run) override;
    void didEndElement(const std::string& name) override;

    CORE_PROPERTY(Text, tempElement, setTempElement)
    CORE_PROPERTY(Text, nebrikLiveUrl, setNebrikLiveUrl)
    CORE_PROPERTY(Text, nebrikDevUrl, setNebrikDevUrl)
    CORE_PROPERTY(Text, nebrikTestUrl, setNebrikTestUrl)
    CORE_PROPERTY(Text, customUrl, setCustomUrl)
    CORE_PROPERTY(Text, retrievedIsvToken, setRetrievedIsvToken)
    CORE_PROPERTY(Text, customUrlResourceName, setCustomUrlResourceName)
    CORE_PROPERTY(Text, parsedAtribute, setParsedAtribute)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    // Reads the main bundle's configuration file into the slots.
    bool parseResourceFile();
    // The record with the terminal under "coreTerminal".
    std::shared_ptr<platform::Dictionary> withTerminal(platform::Dictionary data);
    void debug(const std::string& entry) const;
    bool validateCoreSaleFields(const std::shared_ptr<CoreSale>& sale);
    void postSecureCard(const std::shared_ptr<CoreSecureCard>& card, const char* operation);
    static void reloadBinRanges();
    // Runs the change now on the main queue, or posts it there.
    static void onMainQueue(std::function<void()> change);

    mutable std::mutex wiringLock_;
    std::shared_ptr<CoreController> controller_;
    std::shared_ptr<RestConnectorListener> connector_;
    std::shared_ptr<CoreListener> listenerApi_;
    std::vector<std::shared_ptr<CoreAPIListener>> listenerList_;
    std::shared_ptr<PluginManager> plugins_;
    std::shared_ptr<Plugin> pluginCallBack_;
    std::shared_ptr<CoreSettings> settings_;
    Text secureCardOperation_;
    std::atomic<int> connectedDevice_{0};
    std::atomic<int> device_{0};

    std::mutex parseLock_;
    Text tempElement_{};
    Text nebrikLiveUrl_{};
    Text nebrikDevUrl_{};
    Text nebrikTestUrl_{};
    Text customUrl_{};
    Text retrievedIsvToken_{};
    Text customUrlResourceName_{};
    Text parsedAtribute_{};
};

}  // namespace trovix
