// The fixture of the legacy controller tests: the channel fixture (virtual
// time, the test audio and accessory links, a fake central) with both legacy
// controllers bound to a delegate that records every report with its time.
// The controllers and their records are the process's: the fixture puts them
// back as a fresh process has them, before and after each test.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "Platform/App/DeviceInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oldtest {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::Value;
using trovix::EmvDevice3_MainController;
using ZR = trovix::EmvDevice3_ZROldProtocl_MainController;
using ZI = trovix::EmvDevice3_ZIOldProtocl_MainController;
using ZROp = trovix::EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;
using ZIOp = trovix::EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;

// Both delegate interfaces, every report as one line ("error 59 <text>",
// "plugged", ...) with the virtual time it came at.
class RecordingOldDelegate : public trovix::EmvDevice3_ZROldProtocl_MainControllerDelegate,
                             public trovix::EmvDevice3_ZIOldProtocl_MainControllerDelegate {
public:
    using ZRAnswered = trovix::CH3_OptionalOperations<ZROp>;
    using ZIAnswered = trovix::CH3_OptionalOperations<ZIOp>;
    explicit RecordingOldDelegate(ZRAnswered zr = ZRAnswered::all(), ZIAnswered zi = ZIAnswered::all())
        : trovix::EmvDevice3_ZROldProtocl_MainControllerDelegate(zr), trovix::EmvDevice3_ZIOldProtocl_MainControllerDelegate(zi) {}

    std::vector<std::string> calls;
    std::vector<platform::TimePoint> times;
    std::vector<Dictionary> dictionaries;  // the dictionary argument of each call that has one
    std::vector<std::string> texts;        // the text argument of each call that has one

    void add(std::string line) {
        calls.push_back(std::move(line));
        times.push_back(platform::Scheduler::current()->now());
    }
    std::vector<std::string> take() {
        auto out = std::move(calls);
        calls.clear();
        times.clear();
        return out;
    }

    // ZodeRer
    void onZodeRer0Error(int e, const std::optional<std::string>& m) override { add("error " + std::to_string(e) + " " + m.value_or("")); }
    void onZodeRer0DevicePlugged() override { add("plugged"); }
    void onZodeRer0DeviceUnplugged() override { add("unplugged"); }
    void onZodeRer0Interrupted() override { add("interrupted"); }
    void onZodeRer0RequestEnableBluetoothInSettings() override { add("enableBluetooth"); }
    void onZodeRer0ReturnCancelCheckCardResult(bool ok) override { add(std::string("cancelCheckCard ") + (ok ? "YES" : "NO")); }
    void onZodeRer0ReturnEnableInputAmountResult(bool ok) override { add(std::string("enableInputAmount ") + (ok ? "YES" : "NO")); }
    void onZodeRer0ReturnDisableInputAmountResult(bool ok) override { add(std::string("disableInputAmount ") + (ok ? "YES" : "NO")); }
    void onZodeRer0ReturnPhoneNumber(int r, const std::optional<std::string>& p) override {
        add("phoneNumber " + std::to_string(r) + " '" + p.value_or("?") + "'");
    }
    void onZodeRer0ReturnTransactionResult(int r, const std::optional<Dictionary>& d) override {
        add("transactionResult " + std::to_string(r));
        dictionaries.push_back(d.value_or(Dictionary{{"absent", true}}));
    }
    void onZodeRer0ReturnDeviceInfo(const std::optional<Dictionary>& d) override {
        add("deviceInfo");
        dictionaries.push_back(d.value_or(Dictionary{}));
    }
    void onZodeRer0ReturnEncryptDataResult(const std::optional<std::string>& e, const std::optional<std::string>& k) override {
        add("encryptData " + e.value_or("") + " " + k.value_or(""));
    }
    void onZodeRer0RequestVerifyID(const std::optional<std::string>& t) override {
        add("verifyID");
        texts.push_back(t.value_or("?"));
    }
    void onZodeRer0BTv2Connected() override { add("BTv2Connected"); }
    void onZodeRer0BTv4Connected() override { add("BTv4Connected"); }
    void onZodeRer0BTv4Connected(const Value&) override { add("BTv4Connected:"); }
    void onZodeRer0UsbConnected() override { add("UsbConnected"); }

    // ZodIdiza
    void onZodIdiza0Error(int e, const std::optional<std::string>& m) override { add("error " + std::to_string(e) + " " + m.value_or("")); }
    void onZodIdiza0DevicePlugged() override { add("plugged"); }
    void onZodIdiza0DeviceUnplugged() override { add("unplugged"); }
    void onZodIdiza0Interrupted() override { add("interrupted"); }
    void onZodIdiza0NoDeviceDetected() override { add("noDevice"); }
    void onZodIdiza0BatteryLow(int status) override { add("batteryLow " + std::to_string(status)); }
    void onZodIdiza0DeviceHere(bool here) override { add(std::string("deviceHere ") + (here ? "YES" : "NO")); }
    void onZodIdiza0ReturnCancelCheckCardResult(bool ok) override { add(std::string("cancelCheckCard ") + (ok ? "YES" : "NO")); }
    void onZodIdiza0ReturnTransactionResult(int r, const std::optional<Dictionary>& d) override {
        add("transactionResult " + std::to_string(r));
        dictionaries.push_back(d.value_or(Dictionary{{"absent", true}}));
    }
    void onZodIdiza0ReturnCheckCardResult(int r, const std::optional<Dictionary>& d) override {
        add("checkCardResult " + std::to_string(r));
        dictionaries.push_back(d.value_or(Dictionary{}));
    }
    void onZodIdiza0ReturnKsn(const std::optional<Dictionary>& d) override {
        add("ksn");
        dictionaries.push_back(d.value_or(Dictionary{}));
    }
    void onZodIdiza0RequestOnlineProcess(const std::optional<std::string>& t) override {
        add("onlineProcess");
        texts.push_back(t.value_or("?"));
    }
    void onZodIdiza0RequestSetAmount() override { add("requestSetAmount"); }
    void onZodIdiza0WaitingForCard() override { add("waitingForCard"); }
};

// Both legacy controllers on the channel fixture, with a recording delegate.
class OldProtocolFixture : public channeltest::ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        main = EmvDevice3_MainController::sharedController();
        zr = ZR::sharedController();
        zi = ZI::sharedController();
        zr->resetForTesting();
        zi->resetForTesting();
        recorder = std::make_shared<RecordingOldDelegate>();
    }
    void TearDown() override {
        platform::DeviceInfo::setCurrent(std::nullopt);
        zr->resetForTesting();
        zi->resetForTesting();
        trovix::EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("test");
        trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 0);
        ChannelFixture::TearDown();
        emvtest::resetProtocolControllers();
    }

    int state() const { return main->getEmvDevice3_MainControllerState(); }
    // The command IDs of the frames the host played since the channel's
    // history was last cleared, in order.
    std::vector<int> sentIDs() const {
        std::vector<int> out;
        for (const auto& e : controller->commandHistory())
            if (!e.ifDictionary()->boolean("isReceived").valueOr(false))
                out.push_back(static_cast<int>(e.ifDictionary()->signedInteger("cCmdID").valueOr(0)));
        return out;
    }
    void setMode(int mode) { trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", mode); }
    // The ZodeRer controller bound as the protocol controller binds it.
    void bindZodeRer(int mode) {
        setMode(mode);
        zr->setDelegate(recorder);
        zr->updateControllerDelegateSetting(mode == 3 ? 3 : 2);
        scheduler->runUntilIdle();
    }
    // On an older phone model, whose volume byte is 10 (the device
    // information is put back at tear-down).
    void bindZodIdizaOnOlderPhone() {
        auto device = platform::DeviceInfo::current();
        device.machineName = "iPhone8,1";
        platform::DeviceInfo::setCurrent(device);
        bindZodIdiza();
    }
    void bindZodIdiza() {
        setMode(1);
        zi->setDelegate(recorder);
        zi->updateControllerDelegateSetting();
        scheduler->runUntilIdle();
    }
    // A host command as the command operations send one: gate, fill, send.
    template <class Controller>
    bool send(Controller& c, const std::string& name, const Bytes& payload = {}) {
        if (!c.isPassedCheckingBeforeSendCommand(name)) return false;
        c.setCommandInFlight(name, payload);
        c.GenerateCommandUsingTempDataWithIsResendStatus(false);
        return true;
    }
    // The IDs the channel's history holds, sent and received.
    std::vector<int> historyIDs() const {
        return trovix::EmvDevice3_OldProtocl_Common::historyIDs(controller->commandHistory());
    }
    // The virtual times of the audio frames played since `from`.
    std::size_t played() const { return audio->played.size(); }

    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<ZR> zr;
    std::shared_ptr<ZI> zi;
    std::shared_ptr<RecordingOldDelegate> recorder;
};

}  // namespace oldtest
