#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"

#include "Platform/App/Application.h"

using namespace emvtest;
using namespace trovix;

namespace {

using FunnelTest = LinkedControllerFixture;
constexpr const char* kInitCompleted = "kEmvDevice3_currDeviceInfoDictionary_IsInitCompleted";

}  // namespace

// Every plain row of the funnel names the record with its full operation name; "History" rows clear the
// command history at once, "Stop" rows stop the audio link when the app is in the background.
TEST_F(FunnelTest, PerformCallback_PlainRows_NameHistoryAndStop) {
    auto& modes = EmvDevice3_CommModeController::sharedController();
    platform::Application::sharedApplication().applicationDidEnterBackground();
    int rows = 0;
    for (const auto& row : EmvDevice3_MainController::funnelTable()) {
        if (row.operation) continue;
        SCOPED_TRACE(row.name);
        ++rows;
        modes.setCommMode("test", 1);
        tempData().addCommandHistory_Sent("HostCmd_GetKsn_0x8238");
        main->performCallback(row.name, Dictionary{{kEmvDevice3_Wrapper_IntValue1, 7}});
        EXPECT_EQ(tempData().commandHistoryArray_Sent().empty(), row.history);
        scheduler->runFor(10ms);
        ASSERT_FALSE(recorder->delivered.empty());
        EXPECT_EQ(recorder->delivered.back().record.textOr(kEmvDevice3_Wrapper_CallbackName), row.name);
        EXPECT_EQ(recorder->delivered.back().record.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(0), 7);
        EXPECT_EQ(modes.getCurrentCommMode(), row.stop ? 0 : 1);
    }
    EXPECT_GT(rows, 90);
    // An unknown operation name is refused.
    const auto before = recorder->delivered.size();
    main->performCallback("PS_onSomethingElse:", {});
    scheduler->runFor(10ms);
    EXPECT_EQ(recorder->delivered.size(), before);
}

// A check-card result while the magnetic-stripe number is asked for comes once as the card number (PAN, else
// the masked PAN), and the flag is cleared so the next result is reported as such.
TEST_F(FunnelTest, PS_onReturnCheckCardResult_MagStripeFlag_ReroutedOnce) {
    const auto flag = [](bool v) {
        tempData().updateOutCmdDictionary(
            [&](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_IsGetMagStripeCardNumber", v); });
    };
    flag(true);
    main->PS_onReturnCheckCardResult(Dictionary{
        {kEmvDevice3_Wrapper_DictData, Dictionary{{"PAN", "4111111111111111"}, {"maskedPAN", "411111******1111"}}}});
    main->PS_onReturnCheckCardResult(Dictionary{{kEmvDevice3_Wrapper_EnumValue1, 42}});
    flag(true);
    main->PS_onReturnCheckCardResult(Dictionary{{kEmvDevice3_Wrapper_DictData, Dictionary{{"maskedPAN", "4111**11"}}}});
    flag(true);
    main->PS_onReturnCheckCardResult(Dictionary{});
    scheduler->runFor(10ms);
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"PS_onReturnMagStripeCardNumber:",
                                                            "PS_onReturnCheckCardResult:",
                                                            "PS_onReturnMagStripeCardNumber:",
                                                            "PS_onReturnMagStripeCardNumber:"}));
    const auto numbers = recorder->named("PS_onReturnMagStripeCardNumber:");
    EXPECT_EQ(numbers[0].record.textOr(kEmvDevice3_Wrapper_StringData1), "4111111111111111");
    EXPECT_EQ(numbers[1].record.textOr(kEmvDevice3_Wrapper_StringData1), "4111**11");
    EXPECT_EQ(numbers[2].record.textOr(kEmvDevice3_Wrapper_StringData1, "absent"), "");
}

// A session error with the link mode unknown and a battery-low before the product is known are not reported.
TEST_F(FunnelTest, Funnel_SessionErrorUnknownModeAndBatteryLowUnknownProduct_NotReported) {
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 0);
    session().setCurrentSessionToken("0A1B2C3D4E5F6071", "test");
    main->performCallback("PS_onSessionError:", Dictionary{{kEmvDevice3_Wrapper_EnumValue1, 248}});
    EXPECT_TRUE(session().getCurrentSessionToken("test").empty());
    tempData().clearCurrDeviceInfoDictionary();
    main->performCallback("PS_onBatteryLow:", Dictionary{{kEmvDevice3_Wrapper_EnumValue1, 34}});
    scheduler->runFor(100ms);
    EXPECT_TRUE(recorder->delivered.empty());
}

// Disconnect records reach the delegate 1.0 s after the event, on the main queue; while connection recovery is
// on, the generic Bluetooth disconnect is not reported but the Bluetooth LE one is.
TEST_F(FunnelTest, PS_onDisconnected_DeliveredOneSecondLater) {
    main->BTConnectionRecovery_SetIsEnabled(true);
    tempData().setCurrDeviceInfoDictionaryWithKey(kInitCompleted, true);
    const auto start = scheduler->now();
    main->PS_onBTDisconnected(Dictionary{}, false, "test");
    main->PS_onBTv4Disconnected(Dictionary{}, false, "test");
    scheduler->runFor(990ms);
    EXPECT_TRUE(recorder->delivered.empty());
    scheduler->runFor(100ms);
    ASSERT_EQ(recorder->names(), (std::vector<std::string>{"PS_onBTv4Disconnected:isReset:callFrom:"}));
    EXPECT_TRUE(recorder->delivered[0].onMainQueue);
    EXPECT_GE(channeltest::secondsSince(start, recorder->delivered[0].at), 1.0);
    EXPECT_FALSE(tempData().getCurrDeviceInfoDictionaryWithKey(kInitCompleted)->ifBool() == nullptr);
    EXPECT_FALSE(*tempData().getCurrDeviceInfoDictionaryWithKey(kInitCompleted)->ifBool());
    EXPECT_EQ(EmvDevice3_CommModeController::sharedController().getCurrentCommMode(), 0);
}

// A Bluetooth connect sets Idle, marks Init completed, picks the link mode when unknown and carries the
// firmware version; without the link's own callback it is reported as the generic connect.
TEST_F(FunnelTest, PS_onBTv4Connected_Generic_IdleInitCompletedFirmware) {
    main->updateControllerState("test", EmvDevice3_MainController::kState_CommLinkUninitialized);
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_FirmwareVersion", "1.2.3");
    // Connected through the auto-select requests: the generic report.
    trovix::EmvDevice3_BluetoothController::sharedController().setIsUsingBTAutoSelectMode(true);
    main->performCallback("PS_onBTv4Connected:", {});
    scheduler->runFor(10ms);
    ASSERT_EQ(recorder->names(), (std::vector<std::string>{"PS_onBTConnected:"}));
    EXPECT_EQ(recorder->delivered[0].record.textOr("firmwareVersion"), "1.2.3");
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_TRUE(*tempData().getCurrDeviceInfoDictionaryWithKey(kInitCompleted)->ifBool());
    EXPECT_EQ(EmvDevice3_CommModeController::sharedController().getCurrentCommMode(), 3);
}
