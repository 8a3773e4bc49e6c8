// The fixture of the Bluetooth classic link tests: the link controller in
// virtual time over the fake accessory layer, with a delegate that records
// every report, and the log captured.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_EADSessionController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"
#include "Platform/Accessory/Fake/FakeAccessoryEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bt2test {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::FakeAccessoryDevice;
using platform::ObjectRef;
using platform::Value;

// Test delegate that turns each callback into one text line through note(), so a test can check
// the order of mixed reports in a single list. Callbacks that carry a payload also store it in
// their own vector, in order of arrival.
class LinkRecorder : public trovix::CH3_BT2_GenericBTv2ControllerDelegate {
public:
    std::vector<std::string> log;
    // Shares its index with listConnected: entry i of both comes from the same refresh report.
    std::vector<std::vector<ObjectRef>> lists;
    std::vector<ObjectRef> listConnected;
    std::vector<Bytes> data;
    std::vector<int> errors;
    // Grows only in note(), together with log, so at[i] is the time of log[i].
    std::vector<double> at;  // seconds of each log entry

    // Reads the clock of the current scheduler, so under the fixture the times are virtual.
    void note(std::string line) {
        log.push_back(std::move(line));
        at.push_back(platform::secondsFromDuration(platform::Scheduler::current()->now().time_since_epoch()));
    }
    void onBTv2ScanTimeout() override { note("scanTimeout"); }
    void onBTv2DeviceListRefresh(const ObjectRef& connected, const std::vector<ObjectRef>& found) override {
        lists.push_back(found);
        listConnected.push_back(connected);
        // Only the size goes into the line: a refresh with two found devices gives "list 2", and
        // the devices themselves are in lists.back().
        note("list " + std::to_string(found.size()));
    }
    void onBTv2DeviceConnectedAndOpenedSession() override { note("connected"); }
    void onBTv2DeviceDisconnected() override { note("disconnected"); }
    void onBTv2DataReceived(const Bytes& bytes) override {
        data.push_back(bytes);
        note("data " + std::to_string(bytes.size()));
    }
    void onBTv2Error(int code) override {
        errors.push_back(code);
        note("error " + std::to_string(code));
    }
    // Counts whole-line matches, each adding 1: "data 3" does not match a logged "data 30", and
    // "data" alone gives 0.
    int count(const std::string& line) const {
        int n = 0;
        for (const auto& l : log) n += l == line;
        return n;
    }
};

class BT2LinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual scheduler and the fake accessory layer go in before the link is asked for,
        // so the link set up below starts out on them.
        scheduler = platform::VirtualScheduler::install();
        accessories = platform::FakeAccessoryEnvironment::install();
        capture = std::make_shared<platform::CapturingLogDestination>();
        platform::Log::addDestination(capture);
        // A fresh link: the one of an earlier test may still record the
        // accessory it connected (closing does not forget it).
        trovix::CH3_BT2_GenericBTv2Controller::sharedInstance()->releaseSharedController();
        // Fetched again after the release, so the test holds the instance that follows it and not
        // the released one.
        link = trovix::CH3_BT2_GenericBTv2Controller::sharedInstance();
        recorder = std::make_shared<LinkRecorder>();
        link->setDelegate(recorder);
        link->setObjDRProjectCode(13);
    }
    void TearDown() override {
        // The link is released while the capture is still registered, so what this logs is still
        // captured.
        channeltest::releaseClassicLink(*scheduler);
        platform::Log::removeDestination(capture);
    }

    // Drains the scheduler after adding the device, so reports that are already due reach the
    // recorder before the caller goes on.
    std::shared_ptr<FakeAccessoryDevice> device(std::string name, std::vector<std::string> protocols) {
        auto d = std::make_shared<FakeAccessoryDevice>(std::move(name), std::move(protocols));
        accessories->addDevice(d);
        scheduler->runUntilIdle();
        return d;
    }
    static Value ref(const std::shared_ptr<FakeAccessoryDevice>& d) { return Value(ObjectRef(d->accessory())); }
    // Connects and lets the connected event come.
    void connect(const std::shared_ptr<FakeAccessoryDevice>& d) {
        link->connectBTv2Device(ref(d));
        // Moves virtual time on by 0.3 s and asserts nothing, so a test that needs the link open
        // checks the recorder for "connected".
        scheduler->runFor(300ms);
    }
    // The full message has to be equal; a part of it returns false.
    bool logged(const std::string& line) const {
        for (const auto& m : capture->messages())
            if (m.message == line) return true;
        return false;
    }
    // Seconds the virtual scheduler has run, while the recorder's times count from its clock's
    // epoch.
    double now() const { return platform::secondsFromDuration(scheduler->elapsed()); }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeAccessoryEnvironment> accessories;
    std::shared_ptr<platform::CapturingLogDestination> capture;
    std::shared_ptr<trovix::CH3_BT2_GenericBTv2Controller> link;
    std::shared_ptr<LinkRecorder> recorder;
};

}  // namespace bt2test
