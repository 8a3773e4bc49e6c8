// Test doubles and the fixture shared by the channel controller tests: a
// protocol controller that records what the channel layer hands it, an audio
// link and an accessory link that record what they are asked, and a fixture
// that puts the channel controller in virtual time behind a fake Bluetooth LE
// central with simulated readers.
//
// The controllers are process-wide singletons: each test binary runs whole
// in one process too, so the fixture ends what a test left on them.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AccessoryLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AudioLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_Discovery.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv2ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"
#include "Platform/Accessory/Accessory.h"
#include "Platform/App/Application.h"
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Simulators/SimulatedReader.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace channeltest {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::hexFromBytes;
using platform::Value;
using simulators::SimulatedReaderCodec;

inline std::string queueName() {
    auto q = platform::Scheduler::current()->currentQueue();
    return q ? q->name() : std::string("?");
}

inline double secondsSince(platform::TimePoint start, platform::TimePoint t) {
    return platform::secondsFromDuration(t - start);
}

// The protocol controller above the channel layer, as far as these tests need
// one: it records every frame, event and link report, with the queue it came on.
class TestProtocolController : public trovix::CH3_GenericChannelControllerDelegate,
                               public trovix::CH3_BTv4ScanAndConnectionDelegate,
                               public trovix::CH3_BTv2ScanAndConnectionDelegate {
public:
    struct Legacy {
        std::uint8_t cmdID;
        Bytes data;
        std::uint8_t status;
        platform::TimePoint at;
    };

    std::vector<std::string> log;  // every call, in order
    std::vector<int> events;
    std::vector<int> audioStates;
    std::vector<Dictionary> records;
    std::vector<std::string> recordQueues;
    std::vector<platform::TimePoint> recordTimes;
    std::vector<Legacy> legacy;
    std::vector<std::vector<std::shared_ptr<platform::BluetoothPeripheral>>> foundLists;
    std::vector<std::vector<int>> rssiLists;
    std::vector<std::pair<int, std::string>> errors;  // code, queue
    int connected = 0;
    std::string connectedQueue;
    std::vector<std::optional<Dictionary>> disconnects;
    std::vector<int> states;
    std::vector<int> rssiReads;
    std::function<void()> whenConnected;
    std::function<void(const Dictionary&)> whenRecord;

    // ---- channel
    void onEvent(int event) override {
        events.push_back(event);
        log.push_back("event " + std::to_string(event));
    }
    void onAudioStateChange(int state) override {
        audioStates.push_back(state);
        log.push_back("audio " + std::to_string(state));
    }
    void onDataReceivedDataCResendByte(std::uint8_t cmdID, const Bytes& data, std::uint8_t status) override {
        legacy.push_back({cmdID, data, status, platform::Scheduler::current()->now()});
        log.push_back("legacy " + platform::hexFromBytes(&cmdID, 1) + " " + platform::hexFromBytes(data));
    }
    void onDataReceived(const Dictionary& dict) override {
        records.push_back(dict);
        recordQueues.push_back(queueName());
        recordTimes.push_back(platform::Scheduler::current()->now());
        log.push_back("record");
        if (whenRecord) whenRecord(dict);
    }
    void onDevicePlugged() override { log.push_back("plugged"); }
    void onDeviceUnplugged() override { log.push_back("unplugged"); }

    // ---- Bluetooth LE
    void onBTv4ScanTimeout(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& found,
                           const std::vector<int>& rssi) override {
        foundLists.push_back(found);
        rssiLists.push_back(rssi);
        log.push_back("scanTimeout " + queueName());
    }
    void onBTv4DeviceListRefreshWithDict(const Dictionary& dict) override {
        log.push_back("listDict " + std::to_string(dict.array("foundPeripherals").valueOr({}).size()));
    }
    void onBTv4DeviceListRefresh(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                 const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& found,
                                 const std::vector<int>& rssi) override {
        foundLists.push_back(found);
        rssiLists.push_back(rssi);
        log.push_back("list " + std::to_string(found.size()));
    }
    void onBTv4DeviceConnected() override {
        ++connected;
        connectedQueue = queueName();
        log.push_back("connected");
        if (whenConnected) whenConnected();
    }
    void onBTv4DeviceDisconnectedWithDict(const std::optional<Dictionary>& dict) override {
        disconnects.push_back(dict);
        log.push_back(dict ? "disconnected " + dict->textOr("name") : std::string("disconnected none"));
    }
    void onBTv4ReceivedRSSI(int rssi) override {
        rssiReads.push_back(rssi);
        log.push_back("rssi " + std::to_string(rssi));
    }
    void onBTv4DidUpdateState(int state) override {
        states.push_back(state);
        log.push_back("state " + std::to_string(state));
    }
    void onBTv4Error(int code, const std::string&) override {
        errors.emplace_back(code, queueName());
        log.push_back("error " + std::to_string(code));
    }
    void onBTv4DidWriteData() override { log.push_back("didWriteData"); }

    // ---- Bluetooth classic
    void onBTv2DeviceConnected() override {
        log.push_back("bt2 connected");
        if (whenConnected) whenConnected();
    }
    void onBTv2DeviceListRefresh(const platform::ObjectRef&, const std::vector<platform::ObjectRef>& found) override {
        bt2Lists.push_back(found);
    }
    std::vector<std::vector<platform::ObjectRef>> bt2Lists;
    void onBTv2Error(int code) override { log.push_back("bt2 error " + std::to_string(code)); }

    std::vector<Dictionary> c11Records() const {
        std::vector<Dictionary> out;
        for (const auto& r : records)
            if (r.contains("channelData")) out.push_back(r);
        return out;
    }
    int count(const std::string& line) const {
        int n = 0;
        for (const auto& l : log)
            if (l == line) ++n;
        return n;
    }
};

// The least of a protocol controller that runs one exchange: start-up, one command, the channel ACK
// of its answer, over Bluetooth LE or (overBTv2) Bluetooth classic. Like the real one it sends from the
// send-and-decode thread, by named task.
class OneCommandProtocol : public TestProtocolController {
public:
    std::shared_ptr<trovix::CH3_GenericChannelController> channel;
    Bytes commandData;
    Bytes answer;
    std::string answerQueue;
    bool overBTv2 = false;

    void send(Dictionary command) {
        channel->addToThread(*this, "sendAndDecodeThread", "sendCommandInCurrentCommChannel",
                             Value(std::move(command)));
    }
    void sendCommandInCurrentCommChannel(const Value& command) {
        if (overBTv2) {
            channel->sendBTv2Data(*command.ifDictionary());
        } else {
            channel->sendBTv4Data(*command.ifDictionary());
        }
    }

    static const platform::NamedTaskTable<OneCommandProtocol>& namedTasks() {
        static const platform::NamedTaskTable<OneCommandProtocol> table{
            {"sendCommandInCurrentCommChannel", &OneCommandProtocol::sendCommandInCurrentCommChannel},
        };
        return table;
    }

    void start() {
        whenConnected = [this] {
            send(Dictionary{{"apiCommandID", "55"},
                            {"apiCommandData", bytesFromHex(SimulatedReaderCodec::kStartUpCommandHex)}});
        };
        whenRecord = [this](const Dictionary& record) {
            if (record.boolean(trovix::CH3_ReceivedFrameDictionary::SwitchAPI_isBT0x66StartUpResponse).valueOr(false)) {
                send(Dictionary{{"apiCommandID", "8000"}, {"apiCommandData", commandData}, {"cCommandStatus", 0}});
                return;
            }
            const Bytes data = record.bytes(trovix::CH3_ReceivedFrameDictionary::channelData).valueOr({});
            if (data.empty()) return;  // the reader's channel ACK of the command
            answer = data;
            answerQueue = queueName();
            send(Dictionary{{"apiCommandID", ""}, {"intChannelStatus", 0}});  // channel ACK of the answer
        };
    }
};

// The audio link, recording what the channel controller asks of it.
class TestAudioLink : public trovix::CH3_AudioLink {
public:
    std::vector<std::string> calls;
    bool headsetPlugged = true;
    bool activates = true;
    bool microphoneAllowed = true;
    int eventCode = 0;
    Bytes signalResult;
    double signalFrequency = 7350;
    std::vector<std::pair<Bytes, int>> played;  // frame, waveform length
    std::function<void()> observer;

    void fireEvent(int code) {
        eventCode = code;
        if (observer) observer();
    }

    void setupAudioSession() override { calls.push_back("setupAudioSession"); }
    void setupAudioVolume(double v) override { calls.push_back("setupAudioVolume " + std::to_string(v)); }
    bool activateAudioSession() override { return activates; }
    bool deactivateAudioSession() override { return true; }
    void removeAudioSessionPropertyListener() override { calls.push_back("removeListener"); }
    bool IsHeadSetPluggedIn() override { return headsetPlugged; }
    bool isDevicePresent() override { return headsetPlugged; }
    bool isAllowMicrophoneUsage() override { return microphoneAllowed; }
    bool IsOtherAudioIsPlaying() override { return false; }
    void setDetectDeviceChange(bool) override {}
    void hideSystemVolumePopupAndSaveCurrentVolume(const std::string&) override { calls.push_back("hideVolume"); }
    void showSystemVolumePopupAndRestoreVolume(const std::string&) override { calls.push_back("showVolume"); }
    void enablePollingVolumeInBackground(bool) override { calls.push_back("pollInBackground"); }
    void enableRestoreVolumeInBackground(bool) override {}
    void startPollingUpdateAudioVolume(const std::string&) override {}
    void stopPollingUpdateAudioVolume(const std::string&) override {}
    int objAudioEventCode() const override { return eventCode; }
    void setAudioEventObserver(std::function<void()> o) override { observer = std::move(o); }
    std::string getAudioEngineVersion() const override { return "1175"; }
    void startPlayerAndRecorder() override { calls.push_back("start"); }
    void stopPlayerAndRecorderAndReset() override { calls.push_back("stopAndReset"); }
    void setDecodeMethod_EndDetectByLength() override { calls.push_back("endByLength"); }
    void setDecodeMethod_EndDetectBySlience() override { calls.push_back("endBySilence"); }
    void SetDataRate(double r) override { calls.push_back("rate " + std::to_string(static_cast<int>(r))); }
    void SetDataRate(double r1, double r2) override {
        calls.push_back("rates " + std::to_string(static_cast<int>(r1)) + " " + std::to_string(static_cast<int>(r2)));
    }
    void setBatchMode(int) override {}
    Bytes getSignalResult() override { return signalResult; }
    double getSignalFrequency() override { return signalFrequency; }
    std::string getAudioDecoderVersion() const override { return "decoder"; }
    void setAudioCallbackCode(int c) override { calls.push_back("callbackCode " + std::to_string(c)); }
    void setCmdOutputFrequency(double f) override { calls.push_back("output " + std::to_string(static_cast<int>(f))); }
    double getSampleRate() const override { return 44100; }
    void GenerateTone_PlayNonStopPowerFreq() override { calls.push_back("power"); }
    void GenerateTone_PlayZero() override { calls.push_back("zero"); }
    void GenerateTone_Command(const Bytes& frame, int wavLength) override { played.emplace_back(frame, wavLength); }
    void GenerateTone_Command(const Bytes& frame, int wavLength, int mode) override {
        played.emplace_back(frame, wavLength);
        calls.push_back("mode " + std::to_string(mode));
    }
    void GenerateTone_FreqAndCommand(double, double, const Bytes& frame, int wavLength) override {
        played.emplace_back(frame, wavLength);
    }
    void GenerateTone_Frequency(double, double) override { calls.push_back("tone"); }
    void GenerateTone_Frequency(double, double, double, double) override { calls.push_back("tones"); }
};

// The Bluetooth classic link, recording each write with its time and block size.
class TestAccessoryLink : public trovix::CH3_AccessoryLink {
public:
    struct Write {
        Bytes data;
        int blockSize;
        platform::TimePoint at;
    };
    bool connected = true;
    bool vendorProtocol = true;
    std::vector<Write> writes;
    std::weak_ptr<trovix::CH3_BT2_GenericBTv2ControllerDelegate> delegate;
    int projectCode = -1;
    // The connected accessory, with the model number and maker a test gives.
    std::shared_ptr<platform::Accessory> eaAccessory;

    void setDelegate(std::weak_ptr<trovix::CH3_BT2_GenericBTv2ControllerDelegate> d) override { delegate = d; }
    void setObjDRProjectCode(int code) override { projectCode = code; }
    bool isConnectedBTv2Device() const override { return connected; }
    bool isConnectedBTv2DeviceWithProtocolOfDEROV() const override { return connected && vendorProtocol; }
    platform::ObjectRef getConnectedEAAccessory() const override { return connected ? eaAccessory : nullptr; }
    void scanBTv2Device(const std::vector<std::string>&, const std::vector<std::string>&, int) override {}
    void stopScanBTv2() override {}
    void connectBTv2Device(const Value&) override {}
    void closeBTv2SessionAndReset() override {}
    void sendBTv2Data(const Bytes& data, int blockSize) override {
        writes.push_back({data, blockSize, platform::Scheduler::current()->now()});
    }
    void releaseSharedController() override {}
};

// Fails the test when the scheduler it installed is still held once the
// fixture is gone: the reader stack's queues would stay on that clock, which
// nobody drives, instead of going over to the next test's scheduler.
class SchedulerLeftCheck {
public:
    void watch(const std::shared_ptr<platform::Scheduler>& scheduler) { watched_ = scheduler; }
    ~SchedulerLeftCheck() {
        if (!watched_.expired()) ADD_FAILURE() << "the test's scheduler is still held after the test";
    }

private:
    std::weak_ptr<platform::Scheduler> watched_;
};

// The process's application back in the foreground after a test that sent
// it to the background, reported as the host app would, and what that
// posts run on the test's clock.
inline void returnAppToForeground(platform::VirtualScheduler& scheduler) {
    auto& app = platform::Application::sharedApplication();
    if (app.applicationState() == platform::ApplicationState::Active) return;
    if (app.isInBackground()) app.applicationWillEnterForeground();
    app.applicationDidBecomeActive();
    scheduler.runUntilIdle();
}

// The process's Bluetooth classic link after a test that used it: a scan or
// session left is ended on the test's clock and the link released, so that
// the next use makes a fresh one, with no accessory recorded as connected
// (closing the session alone does not forget it).
inline void releaseClassicLink(platform::VirtualScheduler& scheduler) {
    auto link = trovix::CH3_BT2_GenericBTv2Controller::sharedInstance();
    link->stopScanBTv2();
    link->releaseSharedController();
    scheduler.runFor(std::chrono::seconds(1));
}

// The channel controller in virtual time, with a fake central, the test
// doubles above installed, and the test protocol controller as its delegates.
class ChannelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        schedulerLeft.watch(platform::Scheduler::current());
        environment = platform::FakeBluetoothEnvironment::install();
        // The discovery is the process's, made at its first use on the
        // scheduler current then (perhaps none of this test's): its central
        // and the central's queue are made anew on this test's.
        trovix::CH3_BT4_Discovery::sharedInstance()->resetForTesting();
        audio = std::make_shared<TestAudioLink>();
        accessory = std::make_shared<TestAccessoryLink>();
        trovix::CH3_GenericChannelController::setAudioLinkProvider([a = audio] { return a; });
        trovix::CH3_GenericChannelController::setAccessoryLinkProvider([a = accessory] { return a; });
        protocol = std::make_shared<TestProtocolController>();
        controller = trovix::CH3_GenericChannelController::sharedController();
        // As a fresh process makes it: project code, flags and child objects
        // anew, and the audio link this test installed rather than the one an
        // earlier test's controller kept.
        controller->initAllObject();
        controller->setDelegate(protocol);
        controller->setBTv4ScanAndConnectionDelegate(protocol);
        controller->setBTv2ScanAndConnectionDelegate(protocol);
        // The Bluetooth LE link and its central exist, and the adapter state
        // is known, before a test scans (as when the reader stack starts).
        // The link reports to nobody until a project code names its delegate
        // (an earlier test of another fixture may have left one).
        trovix::CH3_BT4_GenericBTv4Controller::sharedInstance()->setDelegate({});
        scheduler->runUntilIdle();
    }
    // The controllers are the process's and outlive the test: a scan or link
    // it left is ended on its own clock, before the next test installs its
    // scheduler and central.
    void TearDown() override {
        returnAppToForeground(*scheduler);
        closeBluetoothLink();
        // The link reports to nobody until a project code names its delegate.
        trovix::CH3_BT4_GenericBTv4Controller::sharedInstance()->setDelegate({});
        trovix::CH3_GenericChannelController::setAudioLinkProvider({});
        // Nor does the controller keep this test's audio link: with no
        // provider its child objects are made anew without one, as in a fresh
        // process, and a later test attaches the link it installs.
        controller->initAllObject();
        // The process's own Bluetooth classic link again, as before the test.
        trovix::CH3_GenericChannelController::setAccessoryLinkProvider(
            []() -> std::shared_ptr<trovix::CH3_AccessoryLink> {
                return trovix::CH3_BT2_GenericBTv2Controller::sharedInstance();
            });
        platform::BluetoothCentral::setFactory({});
    }

    void closeBluetoothLink() {
        controller->stopScanBTv4();
        if (controller->isConnectedBTv4Device() || controller->isConnectingPeripheral()) controller->disconnectBT4_CH();
        // A reader can stay connected below the link (one whose characteristics
        // never came, error 6): while it is, the discovery keeps the central it
        // is on and the next test's central would never be used.
        auto discovery = trovix::CH3_BT4_Discovery::sharedInstance();
        for (const auto& service : discovery->connectedServices()) discovery->disconnectPeripheral(service->peripheral());
        scheduler->runFor(5s);
        EXPECT_TRUE(discovery->connectedServices().empty()) << "a reader is still connected after the test";
    }

    std::shared_ptr<simulators::SimulatedReader> addReader(simulators::SimulatedReader::Options options = {}) {
        return simulators::SimulatedReader::make(environment, std::move(options));
    }

    // Finds `reader` by its identifier and connects it with the facade's
    // timeouts; answers whether the link came up.
    bool connect(const std::shared_ptr<simulators::SimulatedReader>& reader) {
        auto found = controller->retrievePeripheralsWithUUID(reader->device()->identifier());
        if (!found || found->empty()) return false;
        const int before = protocol->connected;
        controller->connectBTv4(Value(found->front()), 10, 5);
        scheduler->runFor(1s);
        return protocol->connected > before;
    }

    // A reader connected under `projectCode`, start-up exchange not done.
    std::shared_ptr<simulators::SimulatedReader> connectedReader(int projectCode,
                                                                 simulators::SimulatedReader::Options options = {}) {
        controller->setDRProjectCode(projectCode);
        auto reader = addReader(std::move(options));
        EXPECT_TRUE(connect(reader));
        scheduler->runFor(100ms);
        return reader;
    }

    SchedulerLeftCheck schedulerLeft;  // first member: checked after every other is gone
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<TestAudioLink> audio;
    std::shared_ptr<TestAccessoryLink> accessory;
    std::shared_ptr<TestProtocolController> protocol;
    std::shared_ptr<trovix::CH3_GenericChannelController> controller;
};

}  // namespace channeltest
