// A reader plug-in for tests: binds itself to the terminal in whichever
// init form the manager chose, records every call it gets, and answers the
// optional operations it is told to. The knobs for the next plug-in made
// are static because the class table holds plain factories. Tests install
// `TestPlugin::classTable()` (Tuskin and Dspread as plug-ins, Vesper as a
// test plug-in) before the terminal's init, and `reset()` afterwards.
#pragma once

#include "Nebrik/core-sdk/src/sdk/plugin/CoreTerminalConnector.h"
#include "Nebrik/core-sdk/src/sdk/plugin/Plugin.h"
#include "Nebrik/core-sdk/src/sdk/plugin/PluginManager.h"

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace trovix::test {

// Stands in for a real reader plug-in so that a test can steer what the SDK sees and check what it
// asked for. The factory copies the static knobs into a new plug-in and appends it to a static
// list, where the test finds it again. The init forms store their arguments and meet in one bind
// step, which hands the plug-in back to the terminal as its callback. Later calls go into a locked
// log, while the answers come from the plug-in's own copy of the knobs. Knobs must therefore be
// set before the plug-in is made.
class TestPlugin : public Plugin, public std::enable_shared_from_this<TestPlugin> {
public:
    // Knobs read when a plug-in is made.
    struct Knobs {
        int connectionType = 1;
        std::set<Operation> answering;
        std::vector<int> inputMethods;
        bool delayedAuth = false;
        bool enableAnswer = false;
        std::optional<double> initialAmount;
    };
    // The factory copies these knobs without clearing them, so settings carry over to plug-ins
    // made later until reset() runs.
    static Knobs& next() {
        static Knobs knobs;
        return knobs;
    }
    // Every plug-in made, oldest first.
    static std::vector<std::shared_ptr<TestPlugin>>& made() {
        static std::vector<std::shared_ptr<TestPlugin>> plugins;
        return plugins;
    }
    // Null until a plug-in has been made, so a test should check it before use.
    static std::shared_ptr<TestPlugin> last() { return made().empty() ? nullptr : made().back(); }
    // Clearing the list drops only this list's references; a plug-in that is still held elsewhere
    // lives on with its own copy of the knobs.
    static void reset() {
        next() = Knobs{};
        made().clear();
        // Without this, later tests in the same process would go on getting test plug-ins.
        PluginManager::installClassTable(PluginManager::productClassTable());
    }

    // The object must be owned by a shared_ptr from the start, because bind() calls
    // shared_from_this(), which throws otherwise.
    static std::shared_ptr<Plugin> make() {
        auto plugin = std::make_shared<TestPlugin>();
        plugin->knobs = next();
        made().push_back(plugin);
        return plugin;
    }
    // The array is static because the returned span only points at it. All three names lead to the
    // same factory, so the plug-in made does not show which name was picked.
    static std::span<const PluginClass> classTable() {
        static const std::array<PluginClass, 3> table{{
            {"Tuskin", &TestPlugin::make, false, false},
            {"Dspread", &TestPlugin::make, false, true},
            {"Vesper", &TestPlugin::make, true, false},
        }};
        return table;
    }

    // Returns a copy made under the lock, so a test can walk it while further calls are being
    // logged.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock);
        return calls_;
    }
    // Null before an init form has run and again once the terminal is gone.
    std::shared_ptr<CoreTerminalConnector> terminal() const { return terminal_.lock(); }

    Knobs knobs;
    std::optional<std::string> address;
    // Stays -1 unless the init form that takes a type has run.
    int initConnectionType = -1;
    // Holds the newest non-null object given to note(). Calls without an object leave it alone, so
    // it may belong to an earlier call than the last one logged.
    std::shared_ptr<void> lastObject;
    std::optional<double> enabledAmount;

    bool answers(Operation operation) const override { return knobs.answering.count(operation) != 0; }
    int getDeviceConnectionType() override { return knobs.connectionType; }
    void init(const std::shared_ptr<CoreTerminalConnector>& terminal) override { bind("init", terminal); }
    void initWithAddress(const std::shared_ptr<CoreTerminalConnector>& terminal,
                         const std::optional<std::string>& at) override {
        address = at;
        bind("initWithAddress", terminal);
    }
    void initWithAddressWithConnectionType(const std::shared_ptr<CoreTerminalConnector>& terminal,
                                           const std::optional<std::string>& at, int type) override {
        address = at;
        initConnectionType = type;
        bind("initWithAddressWithConnectionType", terminal);
    }
    void stop() override { note("stop"); }
    std::vector<int> listSupportedInputMethods() override { return knobs.inputMethods; }
    void submitAmount(const std::shared_ptr<CoreSale>& sale) override { note("submitAmount", sale); }
    bool isDelayedAuthEnabled() override { return knobs.delayedAuth; }
    std::optional<double> getDelayedAuthInitialAmount() override { return knobs.initialAmount; }
    // The amount is stored for enabling and disabling alike, and an absent amount overwrites an
    // earlier one. The flag only picks the logged name; the result is the knob in both cases.
    bool enableDelayedAuth(std::optional<double> amount, bool enable) override {
        enabledAmount = amount;
        note(enable ? "enableDelayedAuth" : "disableDelayedAuth");
        return knobs.enableAnswer;
    }
    void onSignatureCompleted(const std::shared_ptr<CoreSignature>& s) override { note("onSignatureCompleted", s); }
    // Only the call is logged; the chosen index is dropped.
    void onSelectApplicationCompleted(int) override { note("onSelectApplicationCompleted"); }
    void onSelectBluetoothCompleted(int) override { note("onSelectBluetoothCompleted"); }
    void deviceInfo() override { note("deviceInfo"); }
    void onRequestUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>& r) override {
        note("onRequestUnreferencedRefund", r);
    }
    void cancelTransaction() override { note("cancelTransaction"); }
    void onSaleRetrieved(const std::shared_ptr<CoreSaleResponse>& r) override { note("onSaleRetrieved", r); }
    void onErrorPerm() override { note("onErrorPerm"); }
    void onReversalCompleted(const std::shared_ptr<CoreResponse>& r) override { note("onReversalCompleted", r); }
    void requestPrint(const std::shared_ptr<platform::Dictionary>&) override { note("requestPrint"); }
    void onRequestSecureCard(const std::shared_ptr<CoreSecureCard>& c) override { note("onRequestSecureCard", c); }
    void onRequestCard(const std::shared_ptr<CoreSale>& s) override { note("onRequestCard", s); }
    void terminalWasSetToOffline() override { note("terminalWasSetToOffline"); }
    void transactionWentOffline() override { note("transactionWentOffline"); }

private:
    // The terminal is stored and the init form logged before the callback is set. If the terminal
    // calls back at once, terminal() already works and the init form comes first in the log.
    void bind(const char* form, const std::shared_ptr<CoreTerminalConnector>& terminal) {
        terminal_ = terminal;
        note(form);
        terminal->setPluginCallBack(shared_from_this());
    }
    void note(const char* call, std::shared_ptr<void> object = {}) {
        std::lock_guard<std::mutex> guard(lock);
        calls_.emplace_back(call);
        if (object) lastObject = std::move(object);
    }

    mutable std::mutex lock;
    std::vector<std::string> calls_;
    // The terminal holds the bound plug-in; the plug-in sees it weakly.
    std::weak_ptr<CoreTerminalConnector> terminal_;
};

}  // namespace trovix::test
