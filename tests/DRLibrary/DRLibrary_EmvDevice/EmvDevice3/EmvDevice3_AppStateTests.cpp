#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "Platform/App/Application.h"

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;

class AppStateTest : public LinkedControllerFixture {
protected:
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 1);  // audio
    }
    void toBackground() {
        app().applicationWillResignActive();
        app().applicationDidEnterBackground();
    }
    static platform::Application& app() { return platform::Application::sharedApplication(); }
    const Errors backgroundError{{78, "ErrorType_AudioBackgroundTimeout"}};
};

}  // namespace

// With a delegate the channel layer runs this protocol: project code 13, the controller its delegate.
TEST_F(AppStateTest, SetDelegate_WithDelegate_ChannelSetUpForThisProtocol) {
    EXPECT_EQ(controller->objDRProjectCode(), 13);
    EXPECT_EQ(controller->delegate().get(), main.get());
    EXPECT_EQ(tempData().currApiCore(), "EmvDevice");
    main->setDelegate({});
    EXPECT_EQ(controller->delegate(), nullptr);
}

// In the background with an empty sent history the audio link stops after 3.0 s with error 78; the mode stays
// audio and the state Idle.
TEST_F(AppStateTest, Background_EmptyHistory_AudioStopsAfterThreeSeconds) {
    toBackground();
    scheduler->runFor(2900ms);
    EXPECT_TRUE(recorder->errors().empty());
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->errors(), backgroundError);
    EXPECT_EQ(EmvDevice3_CommModeController::sharedController().getCurrentCommMode(), 1);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_NE(std::find(audio->calls.begin(), audio->calls.end(), "stopAndReset"), audio->calls.end());
}

// After a check-card (or start-EMV) command the stop waits 10.0 s; returning to the foreground first cancels it.
TEST_F(AppStateTest, Background_AfterCheckCard_TenSecondsAndForegroundCancels) {
    tempData().addCommandHistory_Sent("HostCmd_CheckCardMode_0x8100");
    toBackground();
    scheduler->runFor(9900ms);
    EXPECT_TRUE(recorder->errors().empty());
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->errors(), backgroundError);

    recorder->delivered.clear();
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 1);
    tempData().addCommandHistory_Sent("HostCmd_StartEmv_0x8200");
    app().applicationWillEnterForeground();
    app().applicationDidBecomeActive();
    toBackground();
    scheduler->runFor(5s);
    app().applicationWillEnterForeground();
    scheduler->runFor(10s);
    EXPECT_TRUE(recorder->errors().empty());
}

// With an update command pending and neither check-card nor start-EMV sent, the 3.0 s stop does nothing; in a
// Bluetooth mode nothing stops either.
TEST_F(AppStateTest, Background_UpdatePendingOrBluetooth_Nothing) {
    tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandName", "HostCmd_OTA_GenericCmd_0x8300"); });
    toBackground();
    scheduler->runFor(4s);
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(EmvDevice3_CommModeController::sharedController().getCurrentCommMode(), 1);

    tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandName", ""); });
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
    app().applicationWillEnterForeground();
    toBackground();
    scheduler->runFor(4s);
    EXPECT_TRUE(recorder->errors().empty());
}

// The reset keeps state 0 and turns 2 into 1; its variant without cancelling keeps the scheduled reports.
TEST_F(AppStateTest, ResetTimerAndResetTempData_States_AndScheduledReports) {
    main->updateControllerState("test", EmvDevice3_MainController::kState_CommLinkUninitialized);
    main->ResetTimerAndResetTempData();
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    main->ResetTimerAndResetTempData();
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);

    auto report = [&](bool cancel) {
        controller->sendAndDecodeThread()->post([&, cancel] {
            main->postCallbackWithDelay("PS_onPowerDown:", {});
            if (cancel)
                main->ResetTimerAndResetTempData();
            else
                main->ResetTimerAndResetTempData_WithoutCancelPerformSelector();
        });
        scheduler->runFor(300ms);
    };
    report(true);
    EXPECT_TRUE(recorder->delivered.empty());
    report(false);
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"PS_onPowerDown:"}));
}

// Removing the delegate while a forced disconnect is awaited drops the Bluetooth LE link.
TEST_F(AppStateTest, SetDelegateNil_DuringForceDisconnect_LinkDropped) {
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
    tempData().setIsWaitingForceDisconnectResult(true);
    main->setDelegate({});
    scheduler->runFor(500ms);
    EXPECT_FALSE(reader->reader()->isConnected());
    EXPECT_FALSE(tempData().isWaitingForceDisconnectResult());
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
}

// The forwards: the state texts, the build number, the E0-E4 templates (none for a missing tag).
TEST_F(AppStateTest, Forwards_StateTextsBuildNumberAndTemplates) {
    EXPECT_EQ(EmvDevice3_MainController::getControllerStateString(2), "WaitingForResponse");
    EXPECT_EQ(EmvDevice3_MainController::getControllerStateString(9), "Uncatched State");
    EXPECT_EQ(main->getApiBuildNumber(), controller->getCH3_GenericChannelControllerVersion() + ".E2099_IK");
    const Dictionary tlv{{"E0", "DF0101AA"}};
    EXPECT_TRUE(main->getE0ToE4DecodedTlvDict("DeviceResult_ReadTerminalSetting_Generic_0x0271", std::nullopt, tlv)
                    .empty());
    EXPECT_EQ(main->getE0ToE4DecodedTlvDict("DeviceResult_ReadTerminalSetting_Generic_0x0271", "E0", tlv)
                  .textOr("DF01"),
              "AA");
    EXPECT_EQ(main->ruvazGetIccData("9F02060000000010005A0841111111111111119F0301AA"), "9F02060000000010009F0301AA");
}
