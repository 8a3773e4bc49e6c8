// The gateway terminal wired for tests: virtual time, the recording
// connector in place of the gateway, a host listener that records every
// call (and whether it came on the main queue), the configuration file
// "AllEntries", and a private Documents folder for the debug log.
#pragma once

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"
#include "Nebrik/core-sdk/src/sdk/listener/CoreAPIListener.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Storage/AppDirectories.h"
#include "Nebrik/rest-connector-gd/src/RecordingRestConnector.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace trovix::test {

// Turns gateway callbacks into data a test can compare, and builds and dismantles the surroundings
// each terminal test runs in. Each listener callback goes through one private function, which
// stores the call, updates the main-queue flag and then runs the test's hook. The fixture swaps
// process-wide state (scheduler, directories, connector) before it creates the terminal, and
// resets that state after releasing it. It creates the host but does not attach it: a test passes
// it to the terminal's init and then advances virtual time so that queued work runs.
class RecordingAPIListener : public CoreAPIListener {
public:
    struct Received {
        std::string operation;
        int number = 0;
        std::string text;
        // Type-erased, so a test casts it back to the type that operation implies. It shares
        // ownership, keeping the response alive after the callback returns, and is null for
        // callbacks that record no object.
        std::shared_ptr<void> object;
    };
    std::vector<Received> received;
    // Sticky: one call off the main queue leaves it false for good. It is also true when nothing
    // was received, so check received as well.
    bool allOnMain = true;
    // Runs inside the callback, after the entry is stored. The reference points into received, so
    // copy what you need before triggering another callback, which may reallocate the vector.
    std::function<void(const Received&)> onReceive;

    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& r : received) names.push_back(r.operation);
        return names;
    }

    void onError(int error, const std::string& description) override { note("onError", error, description); }
    void onDeviceError(int error, const std::string& description) override {
        note("onDeviceError", error, description);
    }
    void onSignatureRequired(const std::shared_ptr<CoreSignature>& s) override { note("onSignatureRequired", 0, "", s); }
    void onLoginUrlRetrieved(const std::optional<std::string>& url) override {
        // An absent URL is recorded as empty text, so it looks the same here as a present but
        // empty one.
        note("onLoginUrlRetrieved", 0, url.value_or(""));
    }
    void onMessage(int message) override { note("onMessage", message); }
    void onRefundResponse(const std::shared_ptr<CoreRefundResponse>& r) override { note("onRefundResponse", 0, "", r); }
    void onSaleResponse(const std::shared_ptr<CoreSaleResponse>& r) override { note("onSaleResponse", 0, "", r); }
    void onSecureCardResponse(const std::shared_ptr<CoreSecureCardResponse>& r) override {
        note("onSecureCardResponse", 0, "", r);
    }
    void onTransactionListResponse(const std::shared_ptr<CoreTransactions>& t) override {
        note("onTransactionListResponse", 0, "", t);
    }
    void onSettingsRetrieved(const std::shared_ptr<CoreSettings>& s) override { note("onSettingsRetrieved", 0, "", s); }
    void onDeviceConnected(int device, const platform::Value&) override { note("onDeviceConnected", device); }
    void onDeviceDisconnected(int device) override { note("onDeviceDisconnected", device); }
    void onSelectApplication(const platform::Value&) override { note("onSelectApplication"); }
    void onSelectBTDevice(const platform::Value&) override { note("onSelectBTDevice"); }
    void onDeviceConnectionError() override { note("onDeviceConnectionError"); }
    void onReversalRetrieved(const std::shared_ptr<CoreResponse>& r) override { note("onReversalRetrieved", 0, "", r); }
    void onDeviceInfoReturned(const platform::Value&) override { note("onDeviceInfoReturned"); }
    void onRequestSetAmount(const std::shared_ptr<CoreSale>& s) override { note("onRequestSetAmount", 0, "", s); }
    void onRequestUpdateResponse(const std::shared_ptr<CoreResponse>& r) override {
        note("onRequestUpdateResponse", 0, "", r);
    }
    void onOfflineSaleRequest(const std::shared_ptr<CoreSaleTrack>& s) override {
        note("onOfflineSaleRequest", 0, "", s);
    }

private:
    void note(std::string operation, int number = 0, std::string text = {}, std::shared_ptr<void> object = {}) {
        Received r;
        r.operation = std::move(operation);
        r.number = number;
        r.text = std::move(text);
        r.object = std::move(object);
        // Needs a current scheduler, so callbacks must arrive before TearDown clears it.
        allOnMain = allOnMain && platform::Scheduler::current()->mainQueue().isCurrent();
        received.push_back(r);
        if (onReceive) onReceive(received.back());
    }
};

class GatewayTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        // The process id keeps test processes running in parallel apart; tests within one process
        // reuse the same path, which is why TearDown deletes it.
        root = std::filesystem::temp_directory_path() / ("gdrlterminal-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Documents");
        platform::AppDirectories::setDataDirectory(root.string());
        useConfiguration("AllEntries");
        connector = RecordingRestConnector::install();
        // Created after the scheduler, directories and connector, so that whatever it looks up
        // while being built finds the test versions.
        terminal = std::make_shared<GDRLTerminal>();
        host = std::make_shared<RecordingAPIListener>();
    }
    void TearDown() override {
        terminal.reset();
        // Lets work still queued at release run while the scheduler and the test's folders are in
        // place.
        scheduler->runFor(std::chrono::seconds(1));
        RestConnector::install(nullptr);
        // The logger and the bin ranges are singletons, so a value set by one test would otherwise
        // carry over into the next.
        CoreLogger::singleton().sdkMode(0);
        CoreUtil::singleton().setCustomBinRanges(std::nullopt);
        platform::Bundle::setMainBundleDirectory("");
        platform::AppDirectories::setDataDirectory("");
        std::filesystem::remove_all(root);
        platform::Scheduler::setCurrent(nullptr);
    }
    // Takes a folder name under the payconfig test data; a test can call it again to switch to
    // another configuration.
    static void useConfiguration(const std::string& bundle) {
        platform::Bundle::setMainBundleDirectory(std::string(TROVIX_TEST_DATA_DIR) + "/Nebrik/payconfig/" + bundle);
    }
    // Covers only tasks due within two virtual seconds: a check due after ten seconds stays
    // pending and needs a longer runFor.
    void run() { scheduler->runFor(std::chrono::seconds(2)); }
    std::vector<std::shared_ptr<GDRLEvent>> queued() const { return terminal->controller()->queue(); }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::filesystem::path root;
    std::shared_ptr<RecordingRestConnector> connector;
    std::shared_ptr<GDRLTerminal> terminal;
    std::shared_ptr<RecordingAPIListener> host;
};

}  // namespace trovix::test
