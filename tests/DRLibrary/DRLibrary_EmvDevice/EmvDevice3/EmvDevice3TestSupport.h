// The fixture of the current-protocol controller tests: the channel fixture
// (virtual time, fake central) with the protocol controller on top, a
// delegate that records every callback record with its time, and a simulated
// reader that speaks payload commands and sessions, connected over Bluetooth
// LE. The controller starts Idle with a known product, as after a completed
// connection.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_LegacyControllers.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emvtest {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::hexFromBytes;
using platform::Value;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;
using simulators::SimulatedReaderCodec;
using trovix::EmvDevice3_CmdTempData;
using trovix::EmvDevice3_MainController;
using trovix::EmvDevice3_SessionTokenUtility;

// A TLV item of a reader payload, its value given as hex.
inline Bytes tlv(const std::string& tag, const std::string& valueHex) {
    return SimulatedPayloadCodec::tlv(tag, bytesFromHex(valueHex));
}
// Payload items one after the other.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The hex of a text's bytes.
inline std::string hexOf(const std::string& ascii) { return hexFromBytes(Bytes(ascii.begin(), ascii.end())); }
// The data of the payload commands with this ID the reader took, as hex.
inline std::vector<std::string> takenPayloads(const SimulatedPayloadReader& reader, const std::string& id) {
    std::vector<std::string> out;
    for (const auto& r : reader.received())
        if (r.parsed && r.parsed->commandId == id && r.parsed->crcOk && r.parsed->lengthOk)
            out.push_back(hexFromBytes(r.parsed->data));
    return out;
}

// The facade, as far as the tests need one: every record, with its time and
// whether it came on the main queue.
class RecordingDelegate : public trovix::EmvDevice3_MainControllerDelegate {
public:
    using trovix::EmvDevice3_MainControllerDelegate::EmvDevice3_MainControllerDelegate;


    struct Delivered {
        Dictionary record;
        platform::TimePoint at;
        bool onMainQueue;
    };
    std::vector<Delivered> delivered;

    void onEmvDeviceGenericCallback(const Dictionary& record) override {
        const auto queue = platform::Scheduler::current()->currentQueue();
        delivered.push_back({record, platform::Scheduler::current()->now(),
                             queue.get() == &platform::Scheduler::current()->mainQueue()});
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& d : delivered) out.push_back(d.record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName));
        return out;
    }
    // The records of one callback name.
    std::vector<Delivered> named(const std::string& name) const {
        std::vector<Delivered> out;
        for (const auto& d : delivered)
            if (d.record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName) == name) out.push_back(d);
        return out;
    }
    // (number, message) of every error record.
    std::vector<std::pair<long long, std::string>> errors(const std::string& name = "PS_onError:") const {
        std::vector<std::pair<long long, std::string>> out;
        for (const auto& d : named(name))
            out.emplace_back(d.record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(-1),
                             d.record.textOr(trovix::kEmvDevice3_Wrapper_StringData1));
        return out;
    }
};

inline EmvDevice3_CmdTempData& tempData() { return EmvDevice3_CmdTempData::sharedInstance(); }
inline EmvDevice3_SessionTokenUtility& session() { return EmvDevice3_SessionTokenUtility::sharedInstance(); }

// The protocol controller and the Bluetooth controller are the process's and
// outlive a test: once its link is closed, still on its scheduler, what the
// test left on them (an open operation, answers taken as stale, the state,
// a connect time-out, a remembered peripheral) goes, as in a fresh process.
// The plain records (temporary data, mode, session) are put back around
// every test by the binary's listener.
inline void resetProtocolControllers() {
    EmvDevice3_MainController::sharedController()->resetForTesting();
    trovix::EmvDevice3_BluetoothController::sharedController().resetForTesting();
    // The legacy controllers a switch may have bound, and the process's own
    // registration in place of a test's recording one.
    trovix::EmvDevice3_ZROldProtocl_MainController::sharedController()->resetForTesting();
    trovix::EmvDevice3_ZIOldProtocl_MainController::sharedController()->resetForTesting();
    EmvDevice3_MainController::sharedController()->setLegacyControllers(
        trovix::EmvDevice3_OldProtocl_LegacyControllers::sharedInstance());
}

// The controller without a link: virtual time, a recording delegate.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        schedulerLeft.watch(platform::Scheduler::current());
        environment = platform::FakeBluetoothEnvironment::install();
        main = EmvDevice3_MainController::sharedController();
        recorder = std::make_shared<RecordingDelegate>();
        main->setDelegate(recorder);
        scheduler->runUntilIdle();
    }
    void knownProduct() {
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID",
                                                      "0500ABCD");
    }
    void TearDown() override {
        channeltest::returnAppToForeground(*scheduler);
        resetProtocolControllers();
        platform::BluetoothCentral::setFactory({});
    }
    channeltest::SchedulerLeftCheck schedulerLeft;  // first member: checked after every other is gone
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<RecordingDelegate> recorder;
};

// The controller over Bluetooth LE with a simulated payload reader.
class LinkedControllerFixture : public channeltest::ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        accessory->connected = false;  // no Bluetooth classic reader
        main = EmvDevice3_MainController::sharedController();
        recorder = std::make_shared<RecordingDelegate>();
        main->setDelegate(recorder);
        reader = SimulatedPayloadReader::make(environment);
        ASSERT_TRUE(connectSeeded());
        trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID",
                                                      "0500ABCD");
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        ChannelFixture::TearDown();
        resetProtocolControllers();
    }

    void knownProduct() {
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID",
                                                      "0500ABCD");
    }

    // Brings the link up under the channel alone (the test protocol sees the
    // connection, so no start-up exchange runs), then hands the Bluetooth LE
    // events back to the controller.
    bool connectSeeded() {
        controller->setBTv4ScanAndConnectionDelegate(protocol);
        const bool up = connect(reader->reader());
        controller->setBTv4ScanAndConnectionDelegate(main);
        return up;
    }

    // A request as the command operations make one: gate, record, send.
    bool request(const std::string& name, const Bytes& tlv = {}) {
        if (!main->isAllowToSendCommand(name, "test", std::nullopt)) return false;
        main->clearTempCommandDataAndDictionary();
        tempData().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("apiCommandName", name);
            d.set("apiCommandID", trovix::EmvDevice3_FormatProtocol::sharedInstance().commandID(name));
            d.set("apiCommandData", tlv);
        });
        main->generateCommandBlock();
        return true;
    }

    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<RecordingDelegate> recorder;
    std::shared_ptr<SimulatedPayloadReader> reader;
};

// The legacy controllers as far as the tests need them: every call recorded.
class RecordingLegacy : public trovix::EmvDevice3_LegacyControllers {
public:
    struct Call {
        int format;
        std::string operation;
        Value input;
    };
    std::vector<Call> calls;
    bool perform(int format, const std::string& operation, const Value& input) override {
        calls.push_back({format, operation, input});
        return true;
    }
    std::vector<std::string> operations() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.operation);
        return out;
    }
};

// The reader update controller, as far as the tests need one: what each of
// its four operations was told; it answers the operations it was made with.
class RecordingUpdateController : public trovix::EmvDevice3_UpdateControllerLink {
public:
    using trovix::EmvDevice3_UpdateControllerLink::EmvDevice3_UpdateControllerLink;
    std::vector<Dictionary> responses;
    std::vector<Dictionary> sessionErrors;
    std::vector<Dictionary> statuses;
    int stops = 0;
    void receiveOTAResponse(const Dictionary& r) override { responses.push_back(r); }
    void instantStopOtaAction() override { ++stops; }
    void handleSessionError(const Dictionary& r) override { sessionErrors.push_back(r); }
    void updateConnectionStatus(const Dictionary& r) override { statuses.push_back(r); }
};

}  // namespace emvtest
