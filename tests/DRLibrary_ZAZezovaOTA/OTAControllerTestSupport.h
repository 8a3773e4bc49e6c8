// Doubles and the fixture for the reader update controller's tests: a facade
// double that records every command record and answers the operations it is
// told to, a delegate that records every callback, and a fixture that runs
// the process's update controller on virtual time with a fake HTTP client
// and fake reachability, and puts every setting back afterwards.
#pragma once

#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_WebserviceController.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_Timer.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Platform/Network/Fake/FakeReachability.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace otatest {

using platform::Dictionary;
using platform::Value;
using trovix::ZAZezovaOTAController;
using trovix::ZAZezovaOTAControllerFacade;

// Commands are only stored; no reply is produced, so a test has to feed the reader's answer to the
// controller itself. The operations passed to the constructor go to the base class and default to
// all of them. The public fields are switches a test may flip at any point to change the next
// answer.
class RecordingOTAFacade : public ZAZezovaOTAControllerFacade {
public:
    explicit RecordingOTAFacade(Operations answered = Operations::all()) : ZAZezovaOTAControllerFacade(answered) {}

    bool validateZAZezovaController(const Dictionary& validation) override {
        // Both conditions must hold: clearing acceptsName refuses every controller, and a record
        // without the name yields an empty string, which does not match.
        return acceptsName && validation.text("otaControllerName").valueOr("") == "ZAZezovaOTAController_1.0.0";
    }
    void setOTAController(platform::ObjectRef controller) override {
        ++setCalls;
        bound = std::move(controller);
    }
    // Setting otherBound makes the facade report a controller different from the one last handed
    // to setOTAController, while bound still keeps what was really handed over.
    platform::ObjectRef getOTAController() override { return otherBound ? otherBound : bound; }
    bool isDevicePresent() override { return present; }
    void sendOTACommand(const Value& command) override { commands.push_back(command); }
    void forceDisconnectBT() override { ++disconnects; }
    int getCurrentCommMode() override { return commMode; }

    bool acceptsName = true;
    bool present = true;
    platform::ObjectRef bound;
    platform::ObjectRef otherBound;  // reports another controller
    int setCalls = 0;
    int disconnects = 0;
    int commMode = 3;  // Bluetooth LE
    std::vector<Value> commands;
};

// Result callbacks land in one list under a short name, so a test can check their order and number
// across kinds. An absent message is stored as an empty string, so the two cannot be told apart
// afterwards.
class RecordingOTADelegate : public trovix::ZAZezovaOTAControllerDelegate {
public:
    // Filled by position in the push_back calls below, so the order of these fields must stay in
    // step with them.
    struct Call {
        std::string callback;
        unsigned result = 0;
        std::string message;
        std::optional<Dictionary> data;
        std::optional<platform::Array> list;
    };
    void onReturnRemoteKeyInjectionResult(trovix::ZAZezovaOTAResult r, const Text& m) override { add("key", r, m); }
    void onReturnRemoteFirmwareUpdateResult(trovix::ZAZezovaOTAResult r, const Text& m) override {
        add("remoteFirmware", r, m);
    }
    void onReturnRemoteConfigUpdateResult(trovix::ZAZezovaOTAResult r, const Text& m) override {
        add("remoteConfig", r, m);
    }
    void onReturnLocalFirmwareUpdateResult(trovix::ZAZezovaOTAResult r, const Text& m) override {
        add("localFirmware", r, m);
    }
    void onReturnLocalConfigUpdateResult(trovix::ZAZezovaOTAResult r, const Text& m) override {
        add("localConfig", r, m);
    }
    void onReturnTargetVersionResult(trovix::ZAZezovaOTAResult r, const std::optional<Dictionary>& data) override {
        // This callback has no message parameter, so the message is taken from the record's
        // errorMessage entry, and the whole record is kept beside it.
        calls.push_back({"targetVersion", r, data ? data->text("errorMessage").valueOr("") : "", data, std::nullopt});
    }
    void onReturnSetTargetVersionResult(trovix::ZAZezovaOTAResult r, const Text& m) override {
        add("setTargetVersion", r, m);
    }
    void onReturnTargetVersionListResult(trovix::ZAZezovaOTAResult r, const std::optional<platform::Array>& list,
                                         const Text& m) override {
        calls.push_back({"targetVersionList", r, m.value_or(""), std::nullopt, list});
    }
    // Kept apart from calls, so the order of progress reports relative to results is not recorded.
    void onReturnOTAProgress(float percent) override { progress.push_back(percent); }

    std::vector<Call> calls;
    std::vector<float> progress;

private:
    void add(const char* name, unsigned r, const Text& m) { calls.push_back({name, r, m.value_or(""), {}, {}}); }
};

inline constexpr const char* kServiceURL = "https://tms.example/ws";

inline Dictionary credentials() {
    return Dictionary{{"vendorID", Value("V-1")}, {"vendorSecret", Value("vendor-secret-93")},
                      {"appID", Value("A-1")}, {"appSecret", Value("app-secret-71")}};
}

// The base is taken by value, so the caller's dictionary stays unchanged and one set of
// credentials can be varied for many cases.
inline Dictionary with(Dictionary base, const std::string& key, Value value) {
    base.set(key, std::move(value));
    return base;
}

class OTAControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the controller is touched, so that whatever the stop below schedules
        // runs on virtual time.
        scheduler = platform::VirtualScheduler::install();
        reachability = std::make_shared<platform::FakeReachability>();
        reachability->setDefaultFlags({true, false});
        platform::Reachability::setCurrent(reachability);
        http = std::make_shared<platform::FakeHttpClient>();
        platform::HttpClient::setCurrent(http);
        controller = ZAZezovaOTAController::sharedController();
        // The controller is shared by the whole process and may still hold an operation from an
        // earlier test. It is stopped and the queue drained before the new delegate is set, so
        // leftovers cannot show up in this test's recorded calls.
        controller->instantStopOtaAction();
        scheduler->runUntilIdle();
        facade = std::make_shared<RecordingOTAFacade>();
        // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown, so the
        // cleanup has to cope with a half-finished set-up.
        ASSERT_TRUE(controller->setZAZezovaController(facade));
        delegate = std::make_shared<RecordingOTADelegate>();
        controller->setDelegate(delegate);
        ASSERT_TRUE(controller->setOTAServerURLWithResult(std::string(kServiceURL)));
    }
    void TearDown() override {
        // Stops and drains while the fakes and the scheduler are still in place; work left pending
        // would otherwise run after they are gone.
        controller->instantStopOtaAction();
        scheduler->runUntilIdle();
        controller->setDelegate(nullptr);
        controller->setDebugLogEnabled(false);
        // Leaves the controller bound to a facade that answers nothing else.
        controller->setZAZezovaController(std::make_shared<RecordingOTAFacade>(RecordingOTAFacade::Operations{
            ZAZezovaOTAControllerFacade::Operation::validateZAZezovaController,
            ZAZezovaOTAControllerFacade::Operation::setOTAController}));
        // The web service controller, timer and command data are also shared instances, so their
        // state is reset here one by one; a new shared setting changed by a test needs its own
        // line.
        auto& ws = trovix::derovOTA_WebserviceController::sharedInstance();
        ws.setObjUrl(std::nullopt);
        ws.clearInputAndResponseData();
        ws.setTimeoutOfURLRequest(88);
        ws.setDelegate(controller);
        trovix::derovOTA_Timer::sharedInstance().stopTimeoutTimer();
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(false);
        platform::Reachability::setCurrent(nullptr);
        platform::HttpClient::setCurrent(nullptr);
        scheduler.reset();
    }

    // Runs what is due now.
    void settle() { scheduler->runUntilIdle(); }
    // Clears the operation between the cases of one test, as a failed link
    // does, without the operation's end reaching the test's delegate.
    void clearOperation() {
        // The delegate is put back only after settling, because callbacks scheduled by the stop
        // would otherwise reach it. Recorded calls, commands and requests are not cleared, so
        // counts carry on from one case to the next.
        controller->setDelegate(nullptr);
        controller->instantStopOtaAction();
        settle();
        controller->setDelegate(delegate);
    }
    // Counts since the set-up, by exact match of the full address, so a request with anything
    // appended after the method name is not counted.
    std::size_t requestsTo(const std::string& method) const {
        std::size_t n = 0;
        for (const auto& r : http->requests())
            if (r.url == std::string(kServiceURL) + "/" + method) ++n;
        return n;
    }

public:  // the case tables' set-up steps reach them
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeReachability> reachability;
    std::shared_ptr<platform::FakeHttpClient> http;
    std::shared_ptr<ZAZezovaOTAController> controller;
    std::shared_ptr<RecordingOTAFacade> facade;
    std::shared_ptr<RecordingOTADelegate> delegate;
};

}  // namespace otatest
