// The ZodeRer0 legacy controller: binding through the protocol controller's
// switches, channel events, the link forms, the reply timer, the gate, the
// filters and result delivery, over the test accessory link, the simulated
// Bluetooth LE reader and the test audio link.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"

namespace oldtest {
namespace {

using simulators::SimulatedReaderCodec;
using Common = trovix::EmvDevice3_OldProtocl_Common;

trovix::EmvDevice3_ZROldProtocl_CmdTempData& zrData() { return trovix::EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance(); }

class ZodeRer0Test : public OldProtocolFixture {
protected:
    // The legacy frames written to the Bluetooth classic link.
    std::vector<SimulatedReaderCodec::C05> bt2Frames() const {
        std::vector<SimulatedReaderCodec::C05> out;
        for (const auto& w : accessory->writes)
            if (auto raw = SimulatedReaderCodec::unstuff(w.data))
                if (auto f = SimulatedReaderCodec::parseC05(*raw)) out.push_back(*f);
        return out;
    }
    std::vector<double> bt2Times() const {
        std::vector<double> out;
        for (const auto& w : accessory->writes) out.push_back(channeltest::secondsSince(start, w.at));
        return out;
    }
    platform::TimePoint start = platform::Scheduler::current()->now();
};

// A switch of the protocol controller binds the process's ZodeRer controller: the channel's delegate with code 7,
// state 1; over Bluetooth classic and USB the firmware version starts as "0", over Bluetooth LE it is kept.
TEST_F(ZodeRer0Test, Switch_EachLink_BindsWithCode7AndDeviceInfo) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* firmware;
    };
    const std::vector<Case> cases = {
        {"BTv2", [&] { main->switchAPITo_EmvDevice3_ZROldProtocl_BTv2(); }, "0"},
        {"USB", [&] { main->switchAPITo_EmvDevice3_ZROldProtocl_USB(); }, "0"},
        {"BTv4", [&] { main->switchAPITo_EmvDevice3_ZROldProtocl_BTv4(false, "test"); }, "1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zrData().setUnifiedDeviceInfo("firmwareVersion", "1.5");
        controller->setDelegate(protocol);
        main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
        c.call();
        EXPECT_EQ(controller->delegate().get(), static_cast<trovix::CH3_GenericChannelControllerDelegate*>(zr.get()));
        EXPECT_EQ(controller->objDRProjectCode(), 7);
        EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
        EXPECT_EQ(zrData().unifiedDeviceInfoDict().textOr("firmwareVersion"), c.firmware);
        main->switchAPITo_EmvDevice();
    }
    // No delegate: the channel has none either.
    zr->setDelegate({});
    EXPECT_EQ(controller->delegate(), nullptr);
}

// Initialisation picks the link mode: Bluetooth LE with an LE reader connected, Bluetooth classic otherwise.
TEST_F(ZodeRer0Test, InitAllObject_LinkConnected_SetsMode) {
    setMode(0);
    zr->initAllObject();
    EXPECT_TRUE(trovix::EmvDevice3_CommModeController::sharedController().isBTv2Mode());
    auto reader = connectedReader(7);
    zr->initAllObject();
    EXPECT_TRUE(trovix::EmvDevice3_CommModeController::sharedController().isBTv4Mode());
}

// A received frame is decoded on the send-and-decode thread with its ID and resend byte; with no delegate it is dropped.
TEST_F(ZodeRer0Test, DataReceived_WithAndWithoutDelegate_DecodedOrDropped) {
    zr->onDataReceivedDataCResendByte(0x09, Bytes{1, 2}, 1);
    scheduler->runUntilIdle();
    EXPECT_EQ(zrData().currReceivedCmdID(), 0);
    bindZodeRer(2);
    zr->setResultDecodersEnabledForTesting(false);
    zr->onDataReceivedDataCResendByte(0x09, Bytes{1, 2}, 1);
    EXPECT_EQ(zrData().currReceivedCmdID(), 0);  // nothing on the calling thread
    scheduler->runUntilIdle();
    EXPECT_EQ(zrData().currReceivedCmdID(), 0x09);
    EXPECT_EQ(zrData().currReceivedCmdName(), "kCmdSet_GetDeviceInfo_0x09");
    EXPECT_EQ(zrData().currCmdResendByte(), 1);
}

// Channel events: which reset the exchange, change the mode or report, with the exact texts.
TEST_F(ZodeRer0Test, OnEvent_Table_ResetsAndReports) {
    struct Case {
        int event;
        bool reset;
        bool modeUnknown;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {0, true, false, {}},
        {1, true, true, {}},
        {2, true, true, {}},
        {3, true, false, {}},
        {5, true, false, {"interrupted"}},
        {7, true, false, {}},
        {8, true, false, {}},
        {9, false, false, {}},
        {10, true, false, {"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown: Err_UKN_4"}},
        {11, false, false, {}},
        {12, true, false, {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: CRC"}},
        {13, false, false, {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: Command format error 1."}},
        {14, false, false, {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: Command format error 2."}},
        {42, false, false, {}},
    };
    bindZodeRer(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        setMode(2);
        zr->setCommandInFlight("kCmdSet_GetDeviceInfo_0x08", {});
        main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
        zr->onEvent(c.event);
        scheduler->runUntilIdle();
        EXPECT_EQ(zrData().currCmdName().empty(), c.reset);
        EXPECT_EQ(state(), c.reset ? EmvDevice3_MainController::kState_Idle : EmvDevice3_MainController::kState_WaitingForResponse);
        EXPECT_EQ(trovix::EmvDevice3_CommModeController::sharedController().isUnknownMode(), c.modeUnknown);
        EXPECT_EQ(recorder->take(), c.calls);
    }
}

// Plug changes clear the exchange only in audio mode, and are reported in every mode.
TEST_F(ZodeRer0Test, Plug_BTv2AndAudio_ClearsOnlyInAudio) {
    bindZodeRer(2);
    zr->setCommandInFlight("kCmdSet_GetDeviceInfo_0x08", {});
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    zr->onDevicePlugged();
    scheduler->runUntilIdle();
    EXPECT_EQ(zrData().currCmdName(), "kCmdSet_GetDeviceInfo_0x08");
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_WaitingForResponse);
    setMode(1);
    zr->onDeviceUnplugged();
    scheduler->runUntilIdle();
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"plugged", "unplugged"}));
}

// Over Bluetooth classic an unanswered device-information request goes out 9 times, 1.0 s apart, never
// encrypted, with the resend bit from the second on; then error 59 and state 1.
TEST_F(ZodeRer0Test, GetDeviceInfo_Unanswered_NineSendsThenDeviceNoRespond) {
    bindZodeRer(2);
    trovix::EmvDevice3_SessionTokenUtility::sharedInstance().setCurrentSessionToken("0123456789ABCDEF", "test");
    start = scheduler->now();
    ASSERT_TRUE(send(*zr, "kCmdSet_GetDeviceInfo_0x08", Bytes{0x01, 0x02}));
    scheduler->runFor(500ms);
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_WaitingForResponse);
    scheduler->runFor(20s);
    const auto frames = bt2Frames();
    ASSERT_EQ(frames.size(), 9u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].cmdID, 0x08);
        EXPECT_EQ(frames[i].data, (Bytes{0x01, 0x02}));
        EXPECT_EQ(frames[i].status, i == 0 ? 0 : 1);
        EXPECT_TRUE(frames[i].crcOk);
        // The timer is armed at the first send; each resend goes 0.12 s after its check.
        if (i == 1) {
            EXPECT_NEAR(bt2Times()[1] - bt2Times()[0], 1.0 + 0.12, 0.002);
        } else if (i > 1) {
            EXPECT_NEAR(bt2Times()[i] - bt2Times()[i - 1], 1.0, 0.001);
        }
    }
    EXPECT_NEAR(bt2Times()[0], 0.12, 0.001);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
}

// A timer check that comes before the wait is over (the clock behind the timer) looks again later: the
// command is still resent and the exchange still ends once.
TEST_F(ZodeRer0Test, EarlyTimerCheck_WaitNotOver_ExchangeStillEnds) {
    bindZodeRer(2);
    ASSERT_TRUE(send(*zr, "kCmdSet_GetDeviceInfo_0x08"));
    scheduler->runFor(130ms);  // sent, timer armed
    Dictionary timer = zrData().timerInfoDict();
    ASSERT_TRUE(timer.contains(Common::kStartTimeKey));
    timer.set(Common::kStartTimeKey, timer.signedInteger(Common::kStartTimeKey).valueOr(0) + 500'000'000LL);
    zrData().setTimerInfoDict(timer);
    scheduler->runFor(20s);
    EXPECT_EQ(bt2Frames().size(), 9u);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
}

// A command asked for while an acknowledgement is still queued gets its reply timer all the same, so it is
// resent and ends once.
TEST_F(ZodeRer0Test, CommandAfterQueuedAck_StillTimed_EndsOnce) {
    bindZodeRer(2);
    zrData().setTempAckData(Bytes{0x21, 0x00});
    controller->addToThread(*zr, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                            "GenerateAckWithDelay_NewThread");
    ASSERT_TRUE(send(*zr, "kCmdSet_GetDeviceInfo_0x08"));
    scheduler->runFor(20s);
    const auto frames = bt2Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].cmdID, 0xF1);
    EXPECT_EQ(frames[0].data, (Bytes{0x21, 0x00}));
    EXPECT_EQ(frames.size(), 10u);  // the acknowledgement and 9 sends
    EXPECT_EQ(recorder->take().size(), 1u);
}

// Over Bluetooth LE with a session token, commands go enciphered with status bit 0x40 and the acknowledgement
// plain; a power-off goes out 4 times with state 1 from the first send, then the link is dropped, no callback.
TEST_F(ZodeRer0Test, PowerOffOverBTv4_SessionToken_EncipheredThenLinkDropped) {
    auto reader = connectedReader(7);
    bindZodeRer(3);
    const Bytes token = bytesFromHex("0123456789ABCDEF");
    trovix::EmvDevice3_SessionTokenUtility::sharedInstance().setCurrentSessionToken("0123456789ABCDEF", "test");
    reader->clearRecord();
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    ASSERT_TRUE(send(*zr, "kCmdSet_PowerOff_0x34", Bytes{0x07}));
    scheduler->runFor(10ms);
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
    zrData().setTempAckData(Bytes{0x09, 0x00});
    controller->addToThread(*zr, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                            "GenerateAckWithDelay_NewThread");
    scheduler->runFor(30s);
    std::vector<SimulatedReaderCodec::C05> sent;
    for (const auto& f : reader->frames())
        if (f.unstuffed)
            if (auto c = SimulatedReaderCodec::parseC05(*f.unstuffed)) sent.push_back(*c);
    ASSERT_EQ(sent.size(), 5u);
    int powerOffs = 0;
    for (const auto& c : sent) {
        EXPECT_TRUE(c.crcOk);
        if (c.cmdID == 0xF1) {
            EXPECT_EQ(c.data, (Bytes{0x09, 0x00}));
            continue;
        }
        ++powerOffs;
        EXPECT_EQ(c.cmdID, 0x34);
        EXPECT_TRUE(c.status & SimulatedReaderCodec::kLegacyEncryptedStatusBit);
        EXPECT_EQ(SimulatedReaderCodec::legacyDecipher(c.data, token), (Bytes{0x07}));
    }
    EXPECT_EQ(powerOffs, 4);
    EXPECT_FALSE(controller->isConnectedBTv4Device());
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
}

// Over Bluetooth LE the update command is written without response when the reader offers that
// characteristic; key injection, sharing its ID, and the update command on a reader without it, with response.
TEST_F(ZodeRer0Test, LinkForms_UpdateCommandOverBTv4_WriteMode) {
    struct Case {
        const char* name;
        std::vector<std::string> characteristics;
        bool withResponse;
    };
    const std::vector<Case> cases = {
        {"kCmdSet_OTA_0x90", {"FFA2", "FFA3", "FFA1"}, false},
        {"kCmdSet_KeyInjection_0x90", {"FFA2", "FFA3", "FFA1"}, true},
        {"kCmdSet_OTA_0x90", {"FFA2", "FFA1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simulators::SimulatedReader::Options options;
        options.characteristics = c.characteristics;
        auto reader = connectedReader(7, options);
        bindZodeRer(3);
        reader->clearRecord();
        ASSERT_TRUE(send(*zr, c.name, Bytes{0x01}));
        scheduler->runFor(50ms);
        const auto writes = reader->writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front().withResponse, c.withResponse);
        zr->ResetTimerAndResetTempData();
        closeBluetoothLink();
    }
}

// Over the audio jack the command is played (never enciphered); over USB it goes to the channel's USB stub,
// which transmits nothing, and the exchange still ends with its timeout.
TEST_F(ZodeRer0Test, LinkForms_AudioAndUsb_PlayedOrStubbed) {
    bindZodeRer(1);
    trovix::EmvDevice3_SessionTokenUtility::sharedInstance().setCurrentSessionToken("0123456789ABCDEF", "test");
    ASSERT_TRUE(send(*zr, "kCmdSet_GetDeviceInfo_0x08", Bytes{0x01}));
    scheduler->runFor(200ms);
    EXPECT_EQ(audio->played.size(), 1u);
    EXPECT_EQ(historyIDs(), (std::vector<int>{0x08}));
    zr->ResetTimerAndResetTempData();
    audio->played.clear();
    setMode(4);
    ASSERT_TRUE(send(*zr, "kCmdSet_GetDeviceInfo_0x08", Bytes{0x01}));
    scheduler->runFor(20s);
    EXPECT_TRUE(audio->played.empty());
    EXPECT_TRUE(accessory->writes.empty());
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
}

// The reply timer table, tested top-down on the exact name; the forced disconnect arms nothing and never times out.
TEST_F(ZodeRer0Test, TimeoutTable_RowsAndNoTimer_AsTabled) {
    struct Case {
        const char* name;
        double seconds;
        int resends;
        bool noTimer;
    };
    const Case cases[] = {
        {"kCmdSet_KeyInjection_0x90", 2.0, 5, false}, {"kCmdSet_OTA_0x90", 1.0, 7, false},
        {"kCmdSet_InjectSessionKey_0x90", 1.0, 7, false}, {"kCmdSet_PrintCommand_0x5E", 3.5, 2, false},
        {"kCmdSet_StartSwipe_0xFA", 1.0, 8, false}, {"kCmdSet_ForceDisconnectBT_0x60", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& row = ZR::timeoutRowFor(c.name);
        EXPECT_EQ(row.seconds, c.seconds);
        EXPECT_EQ(row.resends, c.resends);
        EXPECT_EQ(row.noTimer, c.noTimer);
    }
    bindZodeRer(2);
    ASSERT_TRUE(send(*zr, "kCmdSet_ForceDisconnectBT_0x60"));
    scheduler->runFor(30s);
    EXPECT_EQ(bt2Frames().size(), 1u);
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
}

// Timeout outcomes by the command in flight: a boolean NO, the phone entry result, the printer and PIN texts.
TEST_F(ZodeRer0Test, HandleTimeout_Table_OutcomeByCommand) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"kCmdSet_CancelCheckCard_0x7E", "cancelCheckCard NO"},
        {"kCmdSet_CancelGetPhoneNumber_0x74", "phoneNumber 222 ''"},
        {"kCmdSet_PrintCommand_0x5E", "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - PrinterNoRespond"},
        {"kCmdSet_EnableInputAmount_0x5C", "enableInputAmount NO"},
        {"kCmdSet_DisableInputAmount_0x5C", "disableInputAmount NO"},
        {"kCmdSet_EnteringPin_0x0A", "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - Do not receive PIN result."},
        {"kCmdSet_encryptData_0x42", "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"},
    };
    bindZodeRer(2);
    for (const auto& [name, outcome] : cases) {
        SCOPED_TRACE(name);
        zr->setCommandInFlight(name, {});
        zr->handleTimeout();
        scheduler->runUntilIdle();
        EXPECT_EQ(recorder->take(), (std::vector<std::string>{outcome}));
        EXPECT_TRUE(zrData().currCmdName().empty());
    }
    zr->handleTimeout();  // nothing in flight
    scheduler->runUntilIdle();
    EXPECT_TRUE(recorder->take().empty());
}

// The gate: Bluetooth LE switched off asks to enable it and sends nothing; an unknown name empties the command
// in flight, reports Err_URCID_1 and leaves the state.
TEST_F(ZodeRer0Test, Gate_RadioOffAndUnknownName_Refused) {
    bindZodeRer(3);
    environment->setState(platform::BluetoothCentralState::PoweredOff);
    scheduler->runUntilIdle();
    EXPECT_FALSE(send(*zr, "kCmdSet_GetDeviceInfo_0x08"));
    environment->setState(platform::BluetoothCentralState::PoweredOn);
    scheduler->runUntilIdle();
    zr->setCommandInFlight("kCmdSet_GetDeviceInfo_0x08", {});
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    EXPECT_FALSE(send(*zr, "kCmdSet_NoSuchCommand"));
    scheduler->runFor(5s);
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_WaitingForResponse);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"enableBluetooth",
                                                          "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: Err_URCID_1"}));
}

// A repeat after the host's acknowledgement is a duplicate only when the reader marked it as a resend; a display
// message and a multi-block reply never are.
TEST_F(ZodeRer0Test, DuplicateFilter_ResendByte_Required) {
    platform::Array h;
    for (int id : {0x09, 0xF1, 0x09, 0xF1}) h.push_back(Dictionary{{"cCmdID", id}});
    controller->setCommandHistory(h);
    EXPECT_FALSE(zr->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09", 0));
    EXPECT_TRUE(zr->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09", 1));
    for (auto& e : h) e = Dictionary{{"cCmdID", e.ifDictionary()->signedInteger("cCmdID").valueOr(0) == 0x09 ? 0x21 : 0xF1}};
    controller->setCommandHistory(h);
    EXPECT_FALSE(zr->isReceivedDuplicatedCmd("kCmdSet_DisplayMessage_0x21", 1));
    EXPECT_FALSE(zr->isReceivedDuplicatedCmd("kCmdSet_CheckCardStatus_0x7B", 1));
    controller->clearCommandHistory();
}

// Delivery reads the stored result when the main queue runs the block, a transaction result comes with an
// empty dictionary and ends the exchange, the verify-ID text is emptied even for a delegate that does not answer.
TEST_F(ZodeRer0Test, Delivery_Dispatchers_ReadAtDeliveryAndEmpty) {
    bindZodeRer(2);
    zrData().setDeviceInfo(Dictionary{{"batteryLevel", "3.9"}});
    zr->performSelector_onReturnDeviceInfo();
    zrData().setDeviceInfo(Dictionary{{"batteryLevel", "4.0"}});
    zrData().setTempTransactionResultData(Dictionary{{"TransactionResult", 3}});
    zr->setCommandInFlight("kCmdSet_StartEMV_0x86", {});
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    controller->addToThread(*zr, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                            "performSelector_onReturnTransactionResult");
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"deviceInfo", "transactionResult 3"}));
    ASSERT_EQ(recorder->dictionaries.size(), 2u);
    EXPECT_EQ(recorder->dictionaries[0].textOr("batteryLevel"), "4.0");
    EXPECT_TRUE(recorder->dictionaries[1].empty());
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);

    auto deaf = std::make_shared<RecordingOldDelegate>(RecordingOldDelegate::ZRAnswered::allBut({ZROp::onZodeRer0RequestVerifyID_}));
    zr->setDelegate(deaf);
    zrData().setCmdPayloadString("9F0206");
    zr->performSelector_onRequestVerifyID();
    scheduler->runUntilIdle();
    EXPECT_TRUE(deaf->calls.empty());
    EXPECT_TRUE(zrData().cmdPayloadString().empty());
}

// The card wait after an accepted check-card command: state 1 at once, no resends, and the 59 timeout after
// the card timeout plus 10 s.
TEST_F(ZodeRer0Test, WaitingForCard_120s_TimesOutAfter130sWithoutResends) {
    bindZodeRer(2);
    zr->setCommandInFlight("kCmdSet_CheckCardStatus_0x7A", {});
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    controller->addToThread(*zr, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName,
                            "performSelector_onWaitingForCard");
    scheduler->runFor(129s);
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
    EXPECT_TRUE(recorder->take().empty());
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
    EXPECT_TRUE(accessory->writes.empty());
}

// Over Bluetooth LE with a scripted reader: its acknowledgement and answer reach the decoder in order on the
// decoding thread, and the answer is acknowledged; once acknowledged, the answer repeated with the resend byte is
// acknowledged again and dropped as a duplicate, without it not; an unasked frame with a bad check byte ends the
// exchange with 59 CRC and stops the resends.
TEST_F(ZodeRer0Test, ScriptedReaderOverBTv4_AnswerRepeatAndBadCheck_AsFiltered) {
    auto reader = connectedReader(7);
    bindZodeRer(3);
    zr->setResultDecodersEnabledForTesting(false);
    const Bytes info = bytesFromHex("0102030405");
    reader->onCommand("08")
        .noAck()
        .answerRaw(SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Ack(0x08, 0x00)))
        .answerRaw(SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x09, 0x00, info)));
    ASSERT_TRUE(send(*zr, "kCmdSet_GetDeviceInfo_0x08"));
    scheduler->runFor(300ms);
    EXPECT_TRUE(reader->scriptDone());
    EXPECT_EQ(zrData().currReceivedCmdName(), "kCmdSet_GetDeviceInfo_0x09");
    EXPECT_EQ(historyIDs(), (std::vector<int>{0x08, 0xF1, 0x09, 0xF1}));
    EXPECT_EQ(zr->takeDecodedFrames().size(), 1u);
    reader->send(SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x09, 0x01, info)));
    scheduler->runFor(100ms);
    EXPECT_EQ(zrData().currCmdResendByte(), 1);
    EXPECT_EQ(historyIDs(), (std::vector<int>{0x08, 0xF1, 0x09, 0xF1, 0x09, 0xF1}));
    EXPECT_TRUE(zr->takeDecodedFrames().empty());
    EXPECT_TRUE(zr->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09", 1));
    EXPECT_FALSE(zr->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09", 0));

    reader->send(SimulatedReaderCodec::stuff(
        SimulatedReaderCodec::withBadCheckByte(SimulatedReaderCodec::c05Frame(0x21, 0x00, Bytes{0x01}))));
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: CRC"}));
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
    reader->clearRecord();
    scheduler->runFor(20s);
    EXPECT_TRUE(reader->frames().empty());  // no resend after the exchange ended
    EXPECT_TRUE(recorder->take().empty());
}

// The link reports stop the timer and come in order, the peripheral report second.
TEST_F(ZodeRer0Test, LinkReports_BTv4Connected_TwoBlocksInOrder) {
    bindZodeRer(3);
    zr->triggerCallback_onZodeRer0BTv4Connected();
    zr->triggerCallback_onZodeRer0BTv2Connected();
    zr->triggerCallback_onZodeRer0UsbConnected();
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"BTv4Connected", "BTv4Connected:", "BTv2Connected", "UsbConnected"}));
}

// The firmware-version test: no version read yet passes none; a read version passes what it reaches.
TEST_F(ZodeRer0Test, FirmwareVersionTest_UnreadAndRead_AsCompared) {
    zr->clearCurrDeviceInfoDictionary();
    EXPECT_FALSE(zr->isZodeRer0FirmwareSupportMoreParameter(0.1f, "start EMV with more data"));
    zrData().setUnifiedDeviceInfo("firmwareVersion", "2.5");
    EXPECT_TRUE(zr->isZodeRer0FirmwareSupportMoreParameter(2.0f, "x"));
    EXPECT_TRUE(zr->isZodeRer0FirmwareSupportMoreParameter(2.5f, "x"));
    EXPECT_FALSE(zr->isZodeRer0FirmwareSupportMoreParameter(3.0f, "x"));
}

}  // namespace
}  // namespace oldtest
