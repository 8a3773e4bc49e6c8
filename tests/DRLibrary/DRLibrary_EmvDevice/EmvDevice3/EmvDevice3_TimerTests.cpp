/*
 * Checks how long the main controller waits for an answer, how often it repeats a send and when it
 * gives up with an error. Most tests start a request or a bare timer, run the scheduler forward
 * and then count and time what the simulated reader received and what the recorder was told. The
 * table test makes no request: it sets the comm mode, temp data and device info that decide a
 * timeout, starts the timer by command name and reads back the stored wait and send count. Those
 * settings are shared objects, so they have to be in place before the timer starts.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "Platform/App/DeviceInfo.h"

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using TimerTest = LinkedControllerFixture;

// Turns the reader's arrival times into seconds after start, in the order received, so that
// neighbouring entries can be subtracted to get the gap between two sends.
std::vector<double> receivedAt(const SimulatedPayloadReader& reader, platform::TimePoint start) {
    std::vector<double> out;
    for (const auto& r : reader.received()) out.push_back(channeltest::secondsSince(start, r.at));
    return out;
}

}  // namespace

// An unanswered command goes 4 times, one period (2.0 s plus the frame's signal time) apart, and times out one
// period after the fourth send.
TEST_F(TimerTest, Request_Unanswered_FourSendsThenTimeout) {
    // Not even a channel ACK, which would stop the timer.
    for (int k = 0; k < 4; ++k) reader->reader()->onCommand("8238").noAck();
    const auto start = scheduler->now();
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238"));
    scheduler->runFor(100ms);
    // The signal time is read after the request has begun, so that it belongs to this command's
    // frame.
    const double period = 2.0 + controller->getSignalPlayingTime();
    // Four periods take a little over 8 s, so 20 s leaves ample room for a fifth send, which the
    // count below would catch.
    scheduler->runFor(20s);

    const auto at = receivedAt(*reader, start);
    ASSERT_EQ(at.size(), 4u);
    for (std::size_t k = 1; k < at.size(); ++k) EXPECT_NEAR(at[k] - at[k - 1], period, 0.003) << k;
    const auto frames = reader->reader()->commands();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].status & 0x40, 0);  // the first send is not marked as a resend
    EXPECT_EQ(frames[3].status & 0x40, 0x40);

    const auto errors = recorder->named("PS_onError:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (8238)"}}));
    // The error is measured from the fourth arrival, not from the start: the last send also gets a
    // full period before the controller gives up.
    EXPECT_NEAR(channeltest::secondsSince(start, errors[0].at) - at[3], period, 0.03);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_TRUE(main->isUnknownProduct());  // the next request starts again with Init
}

// The AID update is sent once and given up after 180 s.
TEST_F(TimerTest, Request_UpdateAID_SentOnceGivenUpAfter180s) {
    reader->reader()->onCommand("8272").noAck();
    const auto start = scheduler->now();
    ASSERT_TRUE(request("HostCmd_UpdateAID_0x8272"));
    // Stops 1 s short of the limit to show that there is neither a resend nor an error before it;
    // the next 2 s cross it.
    scheduler->runFor(179s);
    EXPECT_EQ(reader->received().size(), 1u);
    EXPECT_TRUE(recorder->errors().empty());
    scheduler->runFor(2s);
    const auto errors = recorder->named("PS_onError:");
    ASSERT_EQ(errors.size(), 1u);
    // The tolerance has to take in the frame's signal time, which the timer adds to the 180 s.
    EXPECT_NEAR(channeltest::secondsSince(start, errors[0].at), 180.0, 0.1);
    EXPECT_EQ(reader->received().size(), 1u);
}

// The timeout table: each command's timeout and send count, later rows winning over earlier ones.
TEST_F(TimerTest, StartCommandTimeoutTimer_Table_LaterRowsWin) {
    auto& modes = EmvDevice3_CommModeController::sharedController();
    auto outCmd = [](const char* key, Value v) { tempData().updateOutCmdDictionary([&](Dictionary& d) { d.set(key, v); }); };
    // The seconds leave out the signal time, which the check below subtracts; sends is the
    // remaining count expected once the timer has started.
    struct Case {
        const char* what;
        std::string name;
        std::function<void()> setUp;
        double seconds;
        int sends;
    };
    // Rows without a setUp run in comm mode 3 with a count of 4. The plain command leaves that
    // count alone, so a preset 3 stays 3, while the special rows put in their own.
    const std::vector<Case> cases{
        {"plain", "HostCmd_GetKsn_0x8238", [] {}, 2.0, 4},
        {"plain keeps the count in force", "HostCmd_GetKsn_0x8238", [] { tempData().setTotalRemainingSendCount(3); },
         2.0, 3},
        {"enable Bluetooth", "HostCmd_HostRequestEnableBluetooth_0x8032", [] {}, 1.0, 12},
        {"force disconnect", "HostCmd_ForceDisconnectBT_0x802A", [] {}, 0.3, 2},
        {"start-up", "kCmdSet_BluetoothStartUp_0x55", [] {}, 1.0, 8},
        {"Init", "HostCmd_Init_0x50", [] {}, 2.0, 4},
        {"Init asking for a session", "HostCmd_Init_0x50",
         [&] { outCmd("kEmvDevice3_init0x51_isRequestingSessionToken", true); }, 2.0, 5},
        {"Init on audio", "HostCmd_Init_0x50", [&] { modes.setCommMode("test", 1); }, 1.0, 7},
        {"Init on USB", "HostCmd_Init_0x50",
         [&] {
             // Two rules match here: the session flag alone would give 2.0 s and 5 sends, but the
             // USB rule wins with 1.0 s and 10.
             modes.setCommMode("test", 4);
             outCmd("kEmvDevice3_init0x51_isRequestingSessionToken", true);
         },
         1.0, 10},
        {"start EMV", "HostCmd_StartEmv_0x8200", [] {}, 3.0, 3},
        {"setting update", "HostCmd_UpdateWiFiSetting_0x8272", [] {}, 10.0, 6},
        {"AID update", "HostCmd_UpdateAID_0x8272", [] {}, 180.0, 1},
        {"key exchange", "HostCmd_KeyExchange_0x8034", [] {}, 10.0, 6},
        {"stop NFC", "HostCmd_NFC_New_stopNfcDetection_0x8262", [] {}, 1.5, 6},
        {"update command", "HostCmd_OTA_GenericCmd_0x8300", [] {}, 6.0, 4},
        {"update command with a count, no timeout", "HostCmd_OTA_GenericCmd_0x8300",
         [&] { outCmd("kEmvDevice3_outCmdDictionaryKey_OTA_resendCount", 3); }, 0.0, 3},
        {"update command with both", "HostCmd_OTA_GenericCmd_0x8300",
         [&] {
             // Both keys together replace the command's usual 6.0 s and 4 sends. In the row above,
             // the count alone gives a wait of 0.0, not 6.0.
             outCmd("kEmvDevice3_outCmdDictionaryKey_OTA_resendCount", 2);
             outCmd("kEmvDevice3_outCmdDictionaryKey_OTA_resendTimeout", 4.5);
         },
         4.5, 2},
        {"presence probe", "HostCmd_GetDeviceInfo_0x8000",
         [&] { outCmd("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", "isDeviceHere"); }, 0.2, 10},
        {"presence probe by Init on iPhone8,1", "HostCmd_Init_0x50",
         [&] {
             // The probe type overrides Init's own 2.0 s as well, and with this machine name the
             // expected count is 12 instead of the 10 in the row above.
             outCmd("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", "isDeviceHere");
             auto d = platform::DeviceInfo::current();
             d.machineName = "iPhone8,1";
             platform::DeviceInfo::setCurrent(d);
         },
         0.2, 12},
        {"BLE write-mode test running", "HostCmd_StartEmv_0x8200",
         [] { tempData().setBLEAutoConfigDictionary(Dictionary{{"kEmvDevice3_BLEAutoConfigDictionary_IsRunning", true}}); },
         1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every setting a row may change is put back before setUp runs; otherwise the USB row's
        // mode 4, for example, would carry over into the rows after it.
        modes.setCommMode("test", 3);
        tempData().setOutCmdDictionary({});
        tempData().setBLEAutoConfigDictionary({});
        tempData().setTotalRemainingSendCount(4);
        platform::DeviceInfo::setCurrent(std::nullopt);
        c.setUp();
        main->startCommandTimeoutTimer(c.name);
        const Dictionary timer = tempData().timerInfoDict();
        // A missing entry reads as -1, which matches no row, not even the one that expects 0.0.
        EXPECT_NEAR(timer.number("TimerDict_maxSecondToWait").valueOr(-1) - controller->getSignalPlayingTime(),
                    c.seconds, 1e-9);
        EXPECT_EQ(tempData().totalRemainingSendCount(), c.sends);
        // The timer is stopped before the scheduler is drained, so that it can't fire there or
        // during the next row.
        main->stopTimerInAllThread();
        scheduler->runUntilIdle();
    }
    platform::DeviceInfo::setCurrent(std::nullopt);
}

// While the next block of an answer is awaited, a status-6 NACK for the missing block goes every period until a
// request stops the timer; each NACK uses up one send.
TEST_F(TimerTest, StartNewTimer_NackMode_NackEachPeriodUntilStopped) {
    // The NACK's block byte reflects these two values: 2 in the high half and 1 in the low half
    // give the 0x21 checked below.
    tempData().setAllReceivedDataDict(Dictionary{{"maxBlockIndex", 2}, {"currMaxReceivedIndex", 1}});
    main->startNewTimer(2.0, 4, true, "Waiting Next Block");
    // NACKs fall at about 2, 4 and 6 s, and a fourth is not due before 8 s. Three of the 4 sends
    // are used, which leaves 1.
    scheduler->runFor(7s);
    auto acks = reader->reader()->acknowledgements();
    ASSERT_EQ(acks.size(), 3u);
    for (const auto& ack : acks) {
        EXPECT_EQ(ack.status & 0x07, 6);
        EXPECT_EQ(ack.block, 0x21);
    }
    EXPECT_EQ(tempData().totalRemainingSendCount(), 1);
    // The answer is scripted so that the new request completes and adds no timeout error of its
    // own.
    reader->onPayload("8238").answer("0239", 0x00, {});
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238"));  // a new request stops the timer
    scheduler->runFor(1s);
    const std::size_t afterRequest = reader->reader()->acknowledgements().size();
    main->stopTimerInAllThread();
    scheduler->runFor(10s);
    EXPECT_EQ(reader->reader()->acknowledgements().size(), afterRequest);
    EXPECT_EQ(afterRequest, 3u);
    EXPECT_TRUE(recorder->errors().empty());
}

// Stops with no timer started before them cancel nothing and block nothing: a timer started after them still
// fires, a stop after it (or a second one) ends it, and a timer started after those fires again.
TEST_F(TimerTest, StopTimerInAllThread_AroundStarts_EachStartFiresUntilItsStop) {
    main->stopTimerInAllThread();
    main->stopTimerInAllThread();
    scheduler->runFor(1s);
    tempData().setAllReceivedDataDict(Dictionary{{"maxBlockIndex", 2}, {"currMaxReceivedIndex", 1}});
    // The count is cumulative, so a stopped timer shows as an unchanged number and the second
    // timer raises it from 1 to 2.
    auto acks = [&] { return reader->reader()->acknowledgements().size(); };
    main->startNewTimer(2.0, 4, true, "Waiting Next Block");
    // 3 s lies between the first NACK at about 2 s and the second at about 4 s, so the stop comes
    // while the timer is still running.
    scheduler->runFor(3s);
    ASSERT_EQ(acks(), 1u);
    main->stopTimerInAllThread();
    main->stopTimerInAllThread();
    scheduler->runFor(10s);
    EXPECT_EQ(acks(), 1u);
    main->startNewTimer(2.0, 4, true, "Waiting Next Block");
    scheduler->runFor(3s);
    EXPECT_EQ(acks(), 2u);
    main->stopTimerInAllThread();
    scheduler->runFor(10s);
    EXPECT_EQ(acks(), 2u);
}
