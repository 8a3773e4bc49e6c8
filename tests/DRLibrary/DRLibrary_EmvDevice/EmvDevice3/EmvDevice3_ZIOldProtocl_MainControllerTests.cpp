// The ZodIdiza0 legacy controller over the test audio link: binding, channel
// events, the reply timer with its audio restarts, the output rates and
// delays, the gate, the filters, the background stop and result delivery.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"

#include "Platform/App/Application.h"

#include <algorithm>

namespace oldtest {
namespace {

using simulators::SimulatedReaderCodec;

trovix::EmvDevice3_ZIOldProtocl_CmdTempData& ziData() { return trovix::EmvDevice3_ZIOldProtocl_CmdTempData::sharedInstance(); }

constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;
constexpr int kUninitialized = EmvDevice3_MainController::kState_CommLinkUninitialized;

class ZodIdiza0Test : public OldProtocolFixture {
protected:
    void SetUp() override {
        OldProtocolFixture::SetUp();
        bindZodIdiza();
        start = scheduler->now();
    }
    int audioStarts() const { return static_cast<int>(std::count(audio->calls.begin(), audio->calls.end(), "start")); }
    // The channel as if the reader's last answer came at `hz`.
    void receivedAt(double hz) {
        audio->signalFrequency = hz;
        controller->performInMainThread_SignalEnd();
        scheduler->runUntilIdle();
        recorder->take();
    }
    void toBackground() {
        auto& app = platform::Application::sharedApplication();
        app.applicationWillResignActive();
        app.applicationDidEnterBackground();
    }
    platform::Array history(std::initializer_list<int> ids) {
        platform::Array a;
        for (int id : ids) a.push_back(Dictionary{{"cCmdID", id}, {"isReceived", false}});
        return a;
    }
    platform::TimePoint start;
};

// The protocol controller's switch binds the ZodIdiza controller with code 4; after released audio a new
// delegate initialises it again (plug changes reported).
TEST_F(ZodIdiza0Test, Switch_AndReleasedAudio_BindsWithCode4) {
    controller->setDelegate(protocol);
    main->switchAPITo_ZodIdiza0();
    EXPECT_EQ(controller->delegate().get(), static_cast<trovix::CH3_GenericChannelControllerDelegate*>(zi.get()));
    EXPECT_EQ(controller->objDRProjectCode(), 4);
    zi->setDetectDeviceChange(false);
    controller->releaseAudioResource();
    zi->setDelegate(recorder);
    EXPECT_TRUE(zi->detectDeviceChange());
    main->switchAPITo_EmvDevice();
}

// Channel events on the ZodIdiza side: reset, audio stop and report per event; 2 and 3 only in the foreground;
// frame errors reset nothing.
TEST_F(ZodIdiza0Test, OnEvent_Table_ResetsStopsAndReports) {
    struct Case {
        int event;
        int stateAfter;  // 2 untouched, 1 reset, 0 reset and audio stopped
        std::vector<std::string> calls;
        bool inBackground = false;
    };
    const std::vector<Case> cases = {
        {0, kIdle, {"noDevice"}},
        {1, kUninitialized, {"error 67 EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart: Initialization fail"}},
        {2, kUninitialized, {"error 67 EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart: Err_FTS_1"}},
        {2, kWaiting, {}, true},
        {3, kIdle, {"error 61 ERROR: Failed to stop audio session."}},
        {3, kWaiting, {}, true},
        {5, kIdle, {"interrupted"}},
        {7, kIdle, {"error 79 EmvDevice3_GlobalEnum_ErrorType_AudioNotYetStarted: Err_FTS_3"}},
        {8, kIdle, {}},
        {9, kWaiting, {}},
        {10, kUninitialized, {"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown: Err_UKN_4"}},
        {11, kUninitialized, {"error 81 EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying"}},
        {12, kWaiting, {}},
        {13, kWaiting, {}},
        {14, kWaiting, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        setMode(1);
        if (c.inBackground) toBackground();
        zi->setCommandInFlight("kCmdSet_getKsn_0x2A", {});
        main->updateControllerState("test", kWaiting);
        zi->onEvent(c.event);
        scheduler->runFor(50ms);
        EXPECT_EQ(state(), c.stateAfter);
        EXPECT_EQ(ziData().currCmdName().empty(), c.stateAfter != kWaiting);
        EXPECT_EQ(recorder->take(), c.calls);
        channeltest::returnAppToForeground(*scheduler);
    }
}

// A plug change with detection off clears the device information, the exchange and the history but reports nothing.
TEST_F(ZodIdiza0Test, Plug_DetectionOff_ClearsWithoutCallback) {
    zi->setDetectDeviceChange(false);
    ziData().setUnifiedDeviceInfo("productName", "ZodIdiza");
    ziData().setUnifiedDeviceInfo("commandFormat", 0);
    controller->setCommandHistory(history({0x7A, 0xF1}));
    zi->setCommandInFlight("kCmdSet_getKsn_0x2A", {});
    main->updateControllerState("test", kWaiting);
    zi->onDevicePlugged();
    scheduler->runUntilIdle();
    EXPECT_EQ(state(), kIdle);
    EXPECT_TRUE(controller->commandHistory().empty());
    EXPECT_EQ(ziData().unifiedDeviceInfoDict().textOr("productName", "?"), "");
    EXPECT_EQ(ziData().unifiedDeviceInfoDict().signedInteger("commandFormat").valueOr(0), -1);
    EXPECT_TRUE(recorder->take().empty());
    zi->setDetectDeviceChange(true);
    zi->onDeviceUnplugged();
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"unplugged"}));
}

// An unanswered key serial number request goes out 3 times, T + 0.4 s apart, a CRC failure in between changing
// nothing; the audio restarts at the timeout only, then error 59.
TEST_F(ZodIdiza0Test, GetKsn_Unanswered_ThreeSendsRestartAtTimeout) {
    ASSERT_TRUE(send(*zi, "kCmdSet_getKsn_0x2A", Bytes{0x05}));
    scheduler->runFor(300ms);
    ASSERT_EQ(audio->played.size(), 1u);
    const double wait = controller->getSignalPlayingTime() + 0.4;
    EXPECT_EQ(ziData().timerInfoDict().number("TimerDict_maxSecondToWait").valueOr(0), wait);
    EXPECT_EQ(state(), kWaiting);
    zi->onEvent(12);
    const int starts = audioStarts();
    std::vector<platform::TimePoint> sends;
    std::size_t seen = audio->played.size();
    sends.push_back(scheduler->now());
    for (int i = 0; i < 400 && recorder->calls.empty(); ++i) {
        scheduler->runFor(10ms);
        if (audio->played.size() != seen) {
            seen = audio->played.size();
            sends.push_back(scheduler->now());
            EXPECT_EQ(audioStarts(), starts) << "restarted before the timeout";
        }
    }
    EXPECT_EQ(sentIDs(), (std::vector<int>{}));  // the history was cleared by the timeout
    ASSERT_EQ(seen, 3u);
    EXPECT_NEAR(channeltest::secondsSince(sends[1], sends[2]), wait, 0.011);
    EXPECT_EQ(audioStarts(), starts + 1);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
    EXPECT_EQ(state(), kIdle);
}

// With 6 resends the audio restarts just before the fourth resend and again at the timeout.
TEST_F(ZodIdiza0Test, SixResends_Unanswered_RestartsBeforeFourthResendAndAtTimeout) {
    ASSERT_TRUE(send(*zi, "kCmdSet_PowerOnIcc_0x26"));
    std::vector<int> startsAtSend;
    std::size_t seen = 0;
    scheduler->runFor(200ms);  // the first send, which starts the audio
    ASSERT_EQ(audio->played.size(), 1u);
    const int base = audioStarts();
    seen = 1;
    for (int i = 0; i < 2000 && recorder->calls.empty(); ++i) {
        scheduler->runFor(10ms);
        if (audio->played.size() != seen) {
            seen = audio->played.size();
            startsAtSend.push_back(audioStarts() - base);
        }
    }
    EXPECT_EQ(startsAtSend, (std::vector<int>{0, 0, 0, 1, 1, 1}));  // the resends
    EXPECT_EQ(audioStarts() - base, 2);
    EXPECT_EQ(recorder->take().size(), 1u);
}

// The presence probe unanswered: 3 sends of the device-information request, then "not here", no error, state 1.
TEST_F(ZodIdiza0Test, PresenceProbe_Unanswered_DeviceHereNo) {
    ASSERT_TRUE(zi->isPassedCheckingBeforeSendCommand("kCmdSet_GetDeviceInfo_0x08"));
    zi->setCommandInFlight("kCmdSet_GetDeviceInfo_0x08", {});
    ziData().setGetDeviceInfoFlag_isDeviceHere(true);
    zi->GenerateCommandUsingTempDataWithIsResendStatus(false);
    scheduler->runFor(20s);
    EXPECT_EQ(audio->played.size(), 3u);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"deviceHere NO"}));
    EXPECT_FALSE(ziData().getDeviceInfoFlag_isDeviceHere());
    EXPECT_EQ(state(), kIdle);
}

// A reader heard at 7350 Hz is answered at 11025 Hz until a resend, then at 3000 Hz; its acknowledgements go
// at once. At any other rate every send is at 3000 Hz and an acknowledgement waits 0.03 s.
TEST_F(ZodIdiza0Test, OutputRate_ByReceivedRate_FastUntilResend) {
    receivedAt(7350);
    ASSERT_TRUE(send(*zi, "kCmdSet_getKsn_0x2A"));
    scheduler->runFor(200ms);
    EXPECT_EQ(controller->getOutputFrequency(), 11025);
    scheduler->runFor(5s);  // resends, then the timeout
    EXPECT_EQ(controller->getOutputFrequency(), 3000);
    recorder->take();
    ASSERT_TRUE(send(*zi, "kCmdSet_getKsn_0x2A"));
    scheduler->runFor(200ms);
    EXPECT_EQ(controller->getOutputFrequency(), 3000);  // the low rate stays
    ziData().setTempAckData(Bytes{0x2B, 0x00});
    for (double hz : {7350.0, 5512.0}) {
        SCOPED_TRACE(hz);
        receivedAt(hz);
        const std::size_t before = audio->played.size();
        controller->addToThread(*zi, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                                "GenerateAckWithDelay_NewThread");
        scheduler->runFor(20ms);
        EXPECT_EQ(audio->played.size(), before + (hz == 7350.0 ? 1 : 0));
        scheduler->runFor(20ms);
        EXPECT_EQ(audio->played.size(), before + 1);
    }
    receivedAt(5512);
    ziData().setIsDeviceRequireLowOutputFreq(false);
    zi->GenerateCommandUsingTempDataWithIsResendStatus(false);
    scheduler->runFor(200ms);
    EXPECT_EQ(controller->getOutputFrequency(), 3000);
}

// The delay table by code and received rate; an unknown code waits nothing.
TEST_F(ZodIdiza0Test, DelayTable_Codes_AsTabled) {
    const std::vector<std::tuple<int, double, double>> cases = {
        {1000, 0, 0.03}, {1001, 0.12, 0.12}, {1002, 0.12, 0.12}, {1003, 0, 0.18},
        {1004, 0, 0.25}, {1006, 0.15, 0.18}, {1007, 0.1, 0.2},  {1005, 0, 0},
    };
    for (const auto& [code, fast, other] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ZI::getDelayByReceivedFrequency(7350.9, code), fast);
        EXPECT_EQ(ZI::getDelayByReceivedFrequency(7349, code), other);
    }
}

// The gate: released audio 79, no microphone 80, a ZodeRer-only name 59 with the command emptied; nothing sent.
TEST_F(ZodIdiza0Test, Gate_AudioMicrophoneAndName_Refused) {
    audio->microphoneAllowed = false;
    EXPECT_FALSE(send(*zi, "kCmdSet_getKsn_0x2A"));
    audio->microphoneAllowed = true;
    zi->setCommandInFlight("kCmdSet_getKsn_0x2A", {});
    EXPECT_FALSE(send(*zi, "kCmdSet_ForceDisconnectBT_0x60"));
    EXPECT_TRUE(ziData().currCmdName().empty());
    controller->releaseAudioResource();
    EXPECT_FALSE(send(*zi, "kCmdSet_getKsn_0x2A"));
    scheduler->runFor(2s);
    EXPECT_TRUE(audio->played.empty());
    EXPECT_EQ(recorder->take(),
              (std::vector<std::string>{"error 80 EmvDevice3_GlobalEnum_ErrorType_AudioRecordingPermissionDenied",
                                        "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: Err_URCID_1",
                                        "error 79 EmvDevice3_GlobalEnum_ErrorType_AudioNotYetStarted 1"}));
}

// The filters: a repeat after the acknowledgement needs no resend byte here; the EMV start needs 0x86 or 0x87
// right before an acknowledgement.
TEST_F(ZodIdiza0Test, Filters_RepeatAndEmvStart_FromHistory) {
    controller->setCommandHistory(history({0x09, 0xF1, 0x09, 0xF1}));
    EXPECT_TRUE(zi->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09"));
    EXPECT_FALSE(zi->isAlreadyStartEMV());
    controller->setCommandHistory(history({0x21, 0xF1, 0x21, 0xF1}));
    EXPECT_FALSE(zi->isReceivedDuplicatedCmd("kCmdSet_DisplayMessage_0x21"));
    controller->setCommandHistory(history({0x87, 0xF1}));
    EXPECT_TRUE(zi->isAlreadyStartEMV());
    controller->clearCommandHistory();
}

// Going to the background: with no traffic the audio stops 0.1 s later without error; after a check card and
// its acknowledgement 10 s later without error; after a start EMV 10 s later with 78. Back in the foreground in
// time, nothing stops; a stop that fires while the app is active does nothing.
TEST_F(ZodIdiza0Test, Background_Table_StopsAfterDelayWithOrWithoutError) {
    struct Case {
        platform::Array history;
        double delay;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {{}, 0.1, {}},
        {history({0x7A, 0xF1}), 10.0, {}},
        {history({0x86, 0xF1}), 10.0, {"error 78 EmvDevice3_GlobalEnum_ErrorType_AudioBackgroundTimeout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        bindZodIdiza();
        main->updateControllerState("test", kIdle);
        controller->setCommandHistory(c.history);
        toBackground();
        scheduler->runFor(platform::durationFromSeconds(c.delay - 0.05));
        EXPECT_EQ(state(), kIdle);
        scheduler->runFor(100ms);
        EXPECT_EQ(state(), kUninitialized);
        EXPECT_EQ(recorder->take(), c.calls);
        channeltest::returnAppToForeground(*scheduler);
    }
    bindZodIdiza();
    main->updateControllerState("test", kIdle);
    auto& app = platform::Application::sharedApplication();
    app.applicationWillResignActive();
    scheduler->runFor(50ms);
    app.applicationDidBecomeActive();
    app.applicationWillEnterForeground();
    scheduler->runFor(1s);
    zi->stopAudioAfterPressedHome();
    scheduler->runFor(1s);
    EXPECT_EQ(state(), kIdle);
    EXPECT_TRUE(recorder->take().empty());
}

// A check-card result of no card in the background stops the audio 1.0 s after delivery without error; a
// transaction result comes with an empty dictionary and ends the exchange.
TEST_F(ZodIdiza0Test, Delivery_CheckCardAndTransactionResult_QuietStopAndEmptyData) {
    ziData().setCardDataDict(Dictionary{{"maskedPAN", "4761********0010"}});
    ziData().setCheckCardResult(38);
    main->updateControllerState("test", kWaiting);
    controller->setCommandHistory(history({0x7A, 0xF1}));  // the background stop itself would wait 10 s
    toBackground();
    scheduler->runFor(50ms);
    controller->addToThread(*zi, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                            "performSelector_onReturnCheckCardResult");
    scheduler->runFor(900ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"checkCardResult 38"}));
    EXPECT_TRUE(ziData().cardDataDict().empty());
    EXPECT_EQ(state(), kIdle);
    scheduler->runFor(200ms);
    EXPECT_EQ(state(), kUninitialized);
    EXPECT_TRUE(recorder->take().empty());
    channeltest::returnAppToForeground(*scheduler);

    bindZodIdiza();
    ziData().setTempTransactionResultData(Dictionary{{"TransactionResult", 2}});
    zi->setCommandInFlight("kCmdSet_StartEMV_0x86", {});
    controller->addToThread(*zi, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                            "performSelector_onReturnTransactionResult");
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"transactionResult 2"}));
    EXPECT_TRUE(recorder->dictionaries.back().empty());
    EXPECT_TRUE(ziData().currCmdName().empty());
    EXPECT_EQ(state(), kIdle);
}

// Two online requests in a row: the second delivery carries only its own text.
TEST_F(ZodIdiza0Test, OnlineRequests_TwoInARow_EachItsOwnText) {
    ziData().setTlvHexString("9F0206000000001000");
    zi->performSelector_onRequestOnlineProcess();
    scheduler->runUntilIdle();
    ziData().setTlvHexString(ziData().tlvHexString() + "5F2A020840");
    zi->performSelector_onRequestOnlineProcess();
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->texts, (std::vector<std::string>{"9F0206000000001000", "5F2A020840"}));
}

}  // namespace
}  // namespace oldtest
