// Life cycle, listeners, settings, mode, offline mode and queue forwarding.
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"


#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealth.h"
#include "Nebrik/core-sdk/src/sdk/listener/CoreListener.h"
#include "Nebrik/core-sdk/src/sdk/listener/GDRLTerminalListener.h"
#include "Nebrik/core-sdk/src/sdk/listener/RestConnectorListener.h"
#include "Nebrik/core-sdk/src/sdk/plugin/PluginManager.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

#include <algorithm>

namespace trovix {

// Builds and rebuilds the terminal's wiring and passes events on to whichever controller is
// current. init makes a controller and its listeners, swaps them in under wiringLock_, then
// registers the listeners by event number; the send methods drop their event while no controller
// is set. Controller, listeners, settings and plug-in manager are shared pointers guarded by that
// one lock. Methods copy the pointer they need under the lock and work on the copy after releasing
// it, so a later init can replace a part while a caller still holds the old one.
GDRLTerminal& GDRLTerminal::singleton() {
    static const std::shared_ptr<GDRLTerminal> shared = std::make_shared<GDRLTerminal>();
    return *shared;
}

// A terminal that goes away (a test's) lets its controller's runner end.
GDRLTerminal::~GDRLTerminal() {
    // Null when init never ran or resetForTesting already took the controller.
    if (controller_) controller_->retire();
}

void GDRLTerminal::resetForTesting() {
    std::shared_ptr<CoreController> retired;
    {
        // The lock covers only the pointer changes. The old controller is moved out here and
        // retired after the block, so retire never runs with wiringLock_ held.
        std::lock_guard<std::mutex> guard(wiringLock_);
        retired = std::move(controller_);
        controller_.reset();
        connector_.reset();
        listenerApi_.reset();
        listenerList_.clear();
        plugins_.reset();
        pluginCallBack_.reset();
        settings_.reset();
        secureCardOperation_.reset();
    }
    if (retired) retired->retire();
    connectedDevice_.store(0);
    device_.store(0);

    setTerminalId(std::nullopt);
    setSecret(std::nullopt);
    setCurrency(0);
    setTerminalType(std::nullopt);
    setToken(std::nullopt);
    setUrl(std::nullopt);
    setRequiresTokenForRefunds(std::nullopt);
    setRequiresTokenForReporting(std::nullopt);
    setRequiresTokenForTerminalUpdate(std::nullopt);
    setIsvToken(std::nullopt);
    setOfflineSdkMode(false);
    // The qualified call sets the stored mode only. The class's own setMode would also tell the
    // plug-in manager and the logger.
    CoreTerminal::setMode(0);

    setTempElement(std::nullopt);
    setNebrikLiveUrl(std::nullopt);
    setNebrikDevUrl(std::nullopt);
    setNebrikTestUrl(std::nullopt);
    setCustomUrl(std::nullopt);
    setRetrievedIsvToken(std::nullopt);
    setCustomUrlResourceName(std::nullopt);
    setParsedAtribute(std::nullopt);
}

// Puts the class prefix before the entry, so "init" is logged as "GDRLTerminal: init". The static
// log passes its text on without a prefix.
void GDRLTerminal::debug(const std::string& entry) const { CoreLogger::singleton().log(std::string(LOG_NAME) + entry); }

// On the main queue the change has run by the time this returns; from any other queue it is only
// posted, so the caller must not count on its effect yet.
void GDRLTerminal::onMainQueue(std::function<void()> change) {
    auto& main = platform::Scheduler::current()->mainQueue();
    if (main.isCurrent()) {
        change();
    } else {
        main.post(std::move(change));
    }
}

void GDRLTerminal::init(const std::shared_ptr<CoreAPIListener>& listener) {
    setRequiresTokenForReporting(false);
    setRequiresTokenForRefunds(false);
    setRequiresTokenForTerminalUpdate(false);
    debug("init");

    // Gives null for a terminal that no shared_ptr owns, where shared_from_this would throw. The
    // connector and the terminal listener then receive a null terminal.
    auto self = weak_from_this().lock();
    auto controller = CoreController::make();
    auto connector = std::make_shared<RestConnectorListener>();
    connector->setTerminal(self);
    setTerminalType(std::string("CHP"));
    auto plugins = std::make_shared<PluginManager>();
    CoreTerminal::setMode(0);
    auto fanOut = std::make_shared<CoreListener>(listener);

    std::shared_ptr<CoreController> replaced;
    {
        // The new parts are built before the lock is taken, so other threads see either the
        // complete old wiring or the complete new one. Listeners added since the last init are
        // cleared; a null host listener leaves the list empty.
        std::lock_guard<std::mutex> guard(wiringLock_);
        replaced = std::move(controller_);
        controller_ = controller;
        connector_ = connector;
        plugins_ = plugins;
        listenerApi_ = fanOut;
        listenerList_.clear();
        if (listener) listenerList_.push_back(listener);
    }
    // The replaced controller finishes what it holds; its listeners post
    // their results through this terminal, so they reach the new one.
    if (replaced) replaced->retire();

    // The fan-out first: for a number two listeners share, it runs first.
    addAPIListener(fanOut);
    // Registration has to come after the swap and outside the lock: the add methods look up the
    // current controller through controller(), which takes wiringLock_ itself, and std::mutex
    // cannot be locked twice by one thread.
    addConnectorListener(connector);
    addCoreAPIBaseListener(std::make_shared<GDRLTerminalListener>(self));
}

// A null listener is ignored. There is no duplicate check, so the same listener added twice stands
// twice in the list.
void GDRLTerminal::addListener(const std::shared_ptr<CoreAPIListener>& listener) {
    if (!listener) return;
    std::weak_ptr<GDRLTerminal> weak = weak_from_this();
    auto change = [this, weak, listener] {
        std::shared_ptr<CoreListener> fanOut;
        {
            std::lock_guard<std::mutex> guard(wiringLock_);
            listenerList_.push_back(listener);
            // Copied under the lock and called after it, so the fan-out's own code never runs
            // while wiringLock_ is held.
            fanOut = listenerApi_;
        }
        if (fanOut) fanOut->addListener(listener);
    };
    if (platform::Scheduler::current()->mainQueue().isCurrent()) return change();
    // The posted change holds the terminal weakly, so waiting in the queue does not prolong its
    // life; if it has gone by then, the change is skipped.
    onMainQueue([weak, change] {
        if (weak.lock()) change();
    });
}

void GDRLTerminal::removeListener(const std::shared_ptr<CoreAPIListener>& listener) {
    std::weak_ptr<GDRLTerminal> weak = weak_from_this();
    auto change = [this, listener] {
        std::shared_ptr<CoreListener> fanOut;
        {
            std::lock_guard<std::mutex> guard(wiringLock_);
            // Counted when the change runs, not when it was asked for. With A and B registered,
            // removing A leaves B; a following removal of B returns here and B stays.
            if (listenerList_.size() <= 1) return;
            // Takes out every entry equal to the listener, so one call undoes repeated adds.
            std::erase(listenerList_, listener);
            fanOut = listenerApi_;
        }
        if (fanOut) fanOut->removeListener(listener);
    };
    if (platform::Scheduler::current()->mainQueue().isCurrent()) return change();
    onMainQueue([weak, change] {
        if (weak.lock()) change();
    });
}

std::vector<std::shared_ptr<CoreAPIListener>> GDRLTerminal::listenerList() const {
    std::lock_guard<std::mutex> guard(wiringLock_);
    return listenerList_;
}

std::shared_ptr<CoreListener> GDRLTerminal::listenerApi() const {
    std::lock_guard<std::mutex> guard(wiringLock_);
    return listenerApi_;
}

std::shared_ptr<CoreController> GDRLTerminal::controller() const {
    std::lock_guard<std::mutex> guard(wiringLock_);
    return controller_;
}

std::shared_ptr<RestConnectorListener> GDRLTerminal::connector() const {
    std::lock_guard<std::mutex> guard(wiringLock_);
    return connector_;
}

namespace {
// Adds the listener once per number in the table, so a table of three numbers makes three
// registrations. The size is a template parameter so that tables of different lengths can share
// this code. A null controller, as before init, or a null listener registers nothing.
template <std::size_t N>
void registerFor(const std::shared_ptr<CoreController>& controller, const std::array<int, N>& numbers,
                 const std::shared_ptr<CoreEventListener>& listener) {
    if (!controller || !listener) return;
    for (int number : numbers) controller->addListener(number, listener);
}
}  // namespace

void GDRLTerminal::addAPIListener(const std::shared_ptr<CoreEventListener>& listener) {
    registerFor(controller(), CoreRequestType::kFanOutNumbers, listener);
}

void GDRLTerminal::addConnectorListener(const std::shared_ptr<CoreEventListener>& listener) {
    registerFor(controller(), CoreRequestType::kConnectorNumbers, listener);
}

void GDRLTerminal::addCoreAPIBaseListener(const std::shared_ptr<CoreEventListener>& listener) {
    registerFor(controller(), CoreRequestType::kTerminalListenerNumbers, listener);
}

// Null settings are accepted: they clear the stored ones and set the currency to 0.
void GDRLTerminal::setSettings(const std::shared_ptr<CoreSettings>& settings) {
    {
        std::lock_guard<std::mutex> guard(wiringLock_);
        settings_ = settings;
    }
    setCurrency(settings ? settings->currency() : 0);
}

std::shared_ptr<CoreSettings> GDRLTerminal::getSettings() const {
    std::lock_guard<std::mutex> guard(wiringLock_);
    return settings_;
}

// Null means that no settings are stored, so callers must test the pointer before looking at the
// list. The certificate and tag getters follow the same rule.
std::shared_ptr<std::vector<std::shared_ptr<CoreApplication>>> GDRLTerminal::getApplications() const {
    auto settings = getSettings();
    return settings ? settings->applicationListArray() : nullptr;
}

std::shared_ptr<std::vector<std::shared_ptr<CoreCaCertificate>>> GDRLTerminal::getCertificates() const {
    auto settings = getSettings();
    return settings ? settings->caCertificateListArray() : nullptr;
}

std::shared_ptr<std::vector<std::shared_ptr<CoreEmvTag>>> GDRLTerminal::getEmvTags() const {
    auto settings = getSettings();
    return settings ? settings->emvTagListArray() : nullptr;
}

// The result is never null: without settings or merchant details it is a fresh object with nothing
// filled in. Otherwise the fields are copied one by one into a new object, separate from the one
// in the settings.
std::shared_ptr<CoreMerchantDetails> GDRLTerminal::populateMerchantDetails(
    const std::shared_ptr<CoreSettings>& settings) {
    auto details = std::make_shared<CoreMerchantDetails>();
    auto source = settings ? settings->merchantDetails() : nullptr;
    if (!source) return details;
    details->setName(source->name());
    details->setCity(source->city());
    details->setAddress1(source->address1());
    details->setAddress2(source->address2());
    details->setAddress3(source->address3());
    details->setCountry(source->country());
    details->setPhone(source->phone());
    return details;
}

void GDRLTerminal::log(const Text& text) { CoreLogger::singleton().log(text); }

void GDRLTerminal::setMode(int mode) {
    debug("setMode");
    // Qualified because a plain setMode here would call this method again without end.
    CoreTerminal::setMode(mode);
    if (auto plugins = getPluginManager()) plugins->setMode(mode);
    CoreLogger::singleton().sdkMode(mode);
}

void GDRLTerminal::setDebug(bool debugMode) {
    debug("setDebug");
    // False leads to mode 0 from any mode, so a terminal in mode 2 does not return to 2 after
    // debug is switched on and off.
    setMode(debugMode ? 1 : 0);
}

bool GDRLTerminal::setOfflineMode(bool offline) {
    CoreLogger::singleton().log(std::string("setOfflineMode"));
    // The checker's answer decides: on a refusal the offline flag stays as it was and the caller
    // gets false.
    const bool allowed = TerminalHealth::terminalOfflineModeManuallyChanged(*this, offline);
    if (allowed) setToOffline(offline);
    return allowed;
}

void GDRLTerminal::setToOffline(bool offline) {
    // The event marks the change from online to offline, so the old flag must be read before it is
    // overwritten below. A second offline call, a return to online, or a terminal without a bound
    // plug-in sets the flag without posting.
    if (getPluginCallBack() && !offlineSdkMode() && offline) {
        sendToQueue(CoreRequestType::TERMINAL_OFFLINE,
                    std::make_shared<platform::Dictionary>(
                        platform::Dictionary{{"", platform::Value(static_cast<std::int64_t>(0))}}));
    }
    setOfflineSdkMode(offline);
}

void GDRLTerminal::sendToQueue(int number, std::shared_ptr<platform::Dictionary> data) {
    // The local pointer keeps the controller alive through the call even if init replaces it
    // meanwhile.
    if (auto current = controller()) current->sendToQueue(number, std::move(data));
}

void GDRLTerminal::sendObjectToQueue(int number, const std::string& key,
                                     const std::optional<platform::Value>& object) {
    if (auto current = controller()) current->sendObjectToQueue(number, key, object);
}

void GDRLTerminal::sendMessageToQueue(int number, const std::string& key, int message) {
    if (auto current = controller()) current->sendMessageToQueue(number, key, message);
}

CorePropertyObject::Text GDRLTerminal::secureCardOperation() const {
    // Returns a copy made under the lock, so the text cannot change while it is being read.
    std::lock_guard<std::mutex> guard(wiringLock_);
    return secureCardOperation_;
}

// The token and the last character run are left out: dumps and exports by
// name walk this table.
const platform::ClassDescription& GDRLTerminal::describedClass() {
    using C = GDRLTerminal;
    // Built once, on the first call, and chained to the CoreTerminal table; later calls return the
    // same object, so the reference stays valid.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("GDRLTerminal", NSObjectHelper::kSDKLibrary, &CoreTerminal::describedClass())
            .property("nebrikLiveUrl", &C::nebrikLiveUrl, &C::setNebrikLiveUrl)
            .property("nebrikDevUrl", &C::nebrikDevUrl, &C::setNebrikDevUrl)
            .property("nebrikTestUrl", &C::nebrikTestUrl, &C::setNebrikTestUrl)
            .property("customUrl", &C::customUrl, &C::setCustomUrl)
            .property("customUrlResourceName", &C::customUrlResourceName, &C::setCustomUrlResourceName)
            .property("parsedAtribute", &C::parsedAtribute, &C::setParsedAtribute)
            .build();
    return table;
}

}  // namespace trovix
