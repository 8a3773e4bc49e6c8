// The ZodeRer0 receive path: unknown, enciphered and repeated frames, the
// acknowledgement statuses and accepted rules, the start-up, Init and session
// replies, block joining and the dispatch table; frames as the channel hands
// them over, acknowledgements as the host writes them on the test Bluetooth
// classic link, and a simulated Bluetooth LE reader for the start-up.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/ZodeRer0TestSupport.h"

namespace oldtest {
namespace {

constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;

class ZodeRer0ReceiveTest : public ZodeRer0Fixture {
protected:
    void SetUp() override {
        ZodeRer0Fixture::SetUp();
        bindZodeRer(2);
        // The common path alone: each frame handed to its decoder is kept.
        zr->setResultDecodersEnabledForTesting(false);
    }
    // `name` sent and in flight, its send written, the state waiting.
    void inFlight(const std::string& name, const Bytes& payload = {0x10}) {
        clear();
        ASSERT_TRUE(send(*zr, name, payload));
        scheduler->runFor(200ms);
        accessory->writes.clear();
        waiting();
    }
    void ackWith(int cmdID, int status) {
        receive(0xF1, Bytes{static_cast<std::uint8_t>(cmdID), static_cast<std::uint8_t>(status)});
        scheduler->runFor(50ms);
    }
    double timerSeconds() const {
        return zrData().timerInfoDict().number(Common::kMaxSecondToWaitKey).valueOr(-1.0);
    }
    using Common = trovix::EmvDevice3_OldProtocl_Common;
};

// An unknown ID resets a running exchange and reports 59 at once on the decoding thread; nothing is acknowledged.
TEST_F(ZodeRer0ReceiveTest, UnknownID_ResetsAndReportsOnWorkerThread) {
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    receive(0x02, Bytes{0x01});
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{
                                    "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: Command not available, please update API."}));
    EXPECT_EQ(zrRecorder->errorOnMain, (std::vector<bool>{false}));
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_EQ(state(), kIdle);
    EXPECT_TRUE(acks().empty());
    scheduler->runFor(20s);
    EXPECT_TRUE(commands().empty());  // no resend after the reset
}

// Enciphered frames: without a token 246, with a wrong check byte 248; neither is acknowledged nor decoded.
// With the right token and check byte the frame is acknowledged and its deciphered payload decoded.
TEST_F(ZodeRer0ReceiveTest, EncipheredFrames_Table_SessionErrorsOrDeciphered) {
    const Bytes token = bytesFromHex("0123456789ABCDEF");
    const Bytes data = bytesFromHex("0102030405060708090A0B0C");
    struct Case {
        const char* name;
        bool withToken;
        bool badCheck;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"no token", false, false, {"sessionError 246 SessionNotInitialized (W03)"}},
        {"wrong check byte", true, true, {"sessionError 248 Invalid session (W01)"}},
        {"right", true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inFlight("kCmdSet_GetDeviceInfo_0x08");
        trovix::EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("test");
        if (c.withToken) trovix::EmvDevice3_SessionTokenUtility::sharedInstance().setCurrentSessionToken("0123456789ABCDEF", "test");
        const auto raw = SimulatedReaderCodec::unstuff(SimulatedZodeRerReader::enciphered(0x09, data, token, c.badCheck));
        const auto frame = SimulatedReaderCodec::parseC05(*raw);
        receive(frame->cmdID, frame->data, frame->status);
        scheduler->runFor(50ms);
        EXPECT_EQ(recorder->take(), c.reports);
        const auto decoded = zr->takeDecodedFrames();
        if (c.reports.empty()) {
            EXPECT_EQ(acks(), (std::vector<std::string>{"0900"}));
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_EQ(decoded[0].payload, data);
            EXPECT_EQ(decoded[0].row, "deviceInfo");
        } else {
            EXPECT_TRUE(acks().empty());
            EXPECT_TRUE(decoded.empty());
        }
    }
}

// A frame the reader repeats after the host's acknowledgement is acknowledged again and does nothing else.
TEST_F(ZodeRer0ReceiveTest, RepeatedFrame_AcknowledgedAgainNothingElse) {
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    receive(0x09, Bytes{0x01, 0x02});
    scheduler->runFor(50ms);
    EXPECT_EQ(zr->takeDecodedFrames().size(), 1u);
    waiting();
    // The history as the channel keeps it once the repeat has come in.
    platform::Array history;
    for (int id : {0x09, 0xF1, 0x09}) history.push_back(Dictionary{{"cCmdID", id}});
    controller->setCommandHistory(history);
    receive(0x09, Bytes{0x01, 0x02}, 0x01);
    scheduler->runFor(50ms);
    EXPECT_EQ(acks(), (std::vector<std::string>{"0900", "0900"}));
    EXPECT_TRUE(zr->takeDecodedFrames().empty());
    EXPECT_EQ(state(), kWaiting);
    EXPECT_TRUE(recorder->take().empty());
}

// Acknowledgement statuses, one row each: the reports, the state and whether the exchange was reset.
TEST_F(ZodeRer0ReceiveTest, AckStatuses_Table_AsStated) {
    struct Case {
        const char* name;
        const char* sent;
        int ackedID;
        int status;
        std::vector<std::string> reports;
        int state;
        bool reset;
    };
    const std::vector<Case> cases = {
        {"00", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0x00, {}, kWaiting, false},
        {"F5 battery low", "kCmdSet_CancelCheckCard_0x7E", 0x7E, 0xF5, {"batteryLow 34", "cancelCheckCard YES"}, kIdle, false},
        {"F1 of ID 00", "kCmdSet_GetDeviceInfo_0x08", 0x00, 0xF1, {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - Err00"}, kIdle, true},
        {"F1 of a cancel", "kCmdSet_CancelCheckCard_0x7E", 0x7E, 0xF1, {"cancelCheckCard NO"}, kIdle, false},
        {"F1 of a phone cancel", "kCmdSet_CancelGetPhoneNumber_0x74", 0x74, 0xF1, {"phoneNumber 222 ''"}, kIdle, false},
        {"F1 of start EMV", "kCmdSet_StartEMV_0x86", 0x86, 0xF1, {}, kIdle, false},
        {"F2", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0xF2, {}, kWaiting, false},
        {"F4", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0xF4, {}, kIdle, false},
        {"F6", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0xF6, {"batteryLow 35"}, kIdle, false},
        {"F8", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0xF8, {"sessionError 246 Invalid session (W05-F8)"}, kIdle, true},
        {"F9", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0xF9, {"sessionError 248 Invalid session (W06-F9)"}, kIdle, true},
        {"F8 after a forced disconnect", "kCmdSet_ForceDisconnectBT_0x60", 0x60, 0xF8, {}, kIdle, true},
        {"F9 after a forced disconnect", "kCmdSet_ForceDisconnectBT_0x60", 0x60, 0xF9, {}, kIdle, true},
        {"other", "kCmdSet_GetDeviceInfo_0x08", 0x08, 0x42,
         {"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 1 (42)"}, kIdle, false},
        {"late, of another command", "kCmdSet_CancelCheckCard_0x7E", 0x7A, 0x00, {}, kWaiting, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inFlight(c.sent);
        ackWith(c.ackedID, c.status);
        EXPECT_EQ(recorder->take(), c.reports);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(zrData().currCmdName().empty(), c.reset);
        EXPECT_TRUE(acks().empty());  // acknowledgements are not acknowledged
    }
}

// Three F0 in a row: two do nothing, the third reports the CRC error (or 248 W04 with a session token) and the
// count starts again; an accepted acknowledgement between them starts it again too.
TEST_F(ZodeRer0ReceiveTest, AckF0_ThirdInARow_CrcErrorAndRestart) {
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    ackWith(0x08, 0xF0);
    ackWith(0x08, 0xF0);
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(zrData().currCmdName(), "kCmdSet_GetDeviceInfo_0x08");
    ackWith(0x08, 0xF0);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - CRC Error"}));
    EXPECT_EQ(zrData().crcErrorCounter(), 0);
    EXPECT_TRUE(zrData().currCmdName().empty());

    inFlight("kCmdSet_GetDeviceInfo_0x08");
    trovix::EmvDevice3_SessionTokenUtility::sharedInstance().setCurrentSessionToken("0123456789ABCDEF", "test");
    ackWith(0x08, 0xF0);
    ackWith(0x08, 0x00);
    ackWith(0x08, 0xF0);
    ackWith(0x08, 0xF0);
    EXPECT_TRUE(recorder->take().empty());
    ackWith(0x08, 0xF0);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"sessionError 248 Invalid session (W04)"}));
}

// A refusal of an ordinary command is ignored until its resends are used; the one after the last resend
// reports 60 with the refused ID.
TEST_F(ZodeRer0ReceiveTest, AckF1_OrdinaryCommand_IgnoredUntilResendsUsed) {
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    ackWith(0x08, 0xF1);
    EXPECT_TRUE(recorder->take().empty());
    // Every resend refused in turn: the ninth send's refusal is the one that counts.
    for (int i = 0; i < 8; ++i) {
        scheduler->runFor(1s);
        ackWith(0x08, 0xF1);
    }
    EXPECT_EQ(written().size(), 8u);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 60 EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable 08"}));
    EXPECT_EQ(state(), kIdle);
    scheduler->runFor(20s);
    EXPECT_TRUE(recorder->take().empty());  // ended once: no timeout after it
}

// Accepted acknowledgements by the command in flight: the reports, the state and the wait armed.
TEST_F(ZodeRer0ReceiveTest, AcceptedAck_Table_ByCommand) {
    struct Case {
        const char* sent;
        std::vector<std::string> reports;
        int state;
        double wait;  // -1: no wait armed
    };
    const std::vector<Case> cases = {
        {"kCmdSet_CancelCheckCard_0x7E", {"cancelCheckCard YES"}, kIdle, -1},
        {"kCmdSet_EnableInputAmount_0x5C", {"enableInputAmount YES"}, kIdle, -1},
        {"kCmdSet_DisableInputAmount_0x5C", {"disableInputAmount YES"}, kIdle, -1},
        {"kCmdSet_SelectApplicationList_0x06", {}, kIdle, -1},
        {"kCmdSet_GetPhoneNumber_0x72", {}, kIdle, 600},
        {"kCmdSet_keyExchange_0xA0", {}, kWaiting, 30},
        {"kCmdSet_PrintCommand_0x5E", {}, kWaiting, 20},
        {"kCmdSet_EnteringPin_0x0A", {}, kWaiting, 20},
        {"kCmdSet_GetDeviceInfo_0x08", {}, kWaiting, 10},
        {"kCmdSet_ReadTerminalSetting_0x48", {}, kWaiting, 10},
        {"kCmdSet_getEmvCardData_0x2C", {}, kIdle, -1},
        // No result frame follows: the exchange is over.
        {"kCmdSet_ActiveSetAmount_0x7C", {}, kIdle, -1},
        {"kCmdSet_FinalConfirm_0x24", {}, kIdle, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        inFlight(c.sent);
        zrData().setTimerInfoDict({});
        ackWith(*zr->getCmdIdByCmdName(c.sent), 0x00);
        EXPECT_EQ(recorder->take(), c.reports);
        EXPECT_EQ(state(), c.state);
        if (c.wait < 0)
            EXPECT_FALSE(zrData().timerInfoDict().contains(Common::kMaxSecondToWaitKey));
        else
            EXPECT_EQ(timerSeconds(), c.wait);
    }
    // The phone-number wait ends the exchange after 600 s.
    inFlight("kCmdSet_GetPhoneNumber_0x72", {});
    ackWith(0x72, 0x00);
    scheduler->runFor(599s);
    EXPECT_TRUE(recorder->take().empty());
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
}

// An accepted card check starts the card wait 0.2 s later: Idle, the card timeout plus 10 s, no resends.
TEST_F(ZodeRer0ReceiveTest, AcceptedAck_CheckCard_CardWaitAfter200ms) {
    inFlight("kCmdSet_CheckCardStatus_0x7A");
    ackWith(0x7A, 0x00);
    EXPECT_EQ(state(), kWaiting);
    scheduler->runFor(200ms);
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(timerSeconds(), 130.0);
    EXPECT_TRUE(recorder->take().empty());
}

// An accepted power-off resets and sends the last power-off, without data; its own acceptance sends nothing more.
TEST_F(ZodeRer0ReceiveTest, AcceptedAck_PowerOff_LastPowerOffOnce) {
    inFlight("kCmdSet_PowerOff_0x34", {0x07});
    ackWith(0x34, 0x00);
    scheduler->runFor(300ms);
    EXPECT_EQ(commands(), (std::vector<std::string>{"34:"}));
    accessory->writes.clear();
    ackWith(0x34, 0x00);
    scheduler->runFor(5s);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(state(), kIdle);
}

// An acknowledgement too short to hold its ID and status resets with 59 and its ID.
TEST_F(ZodeRer0ReceiveTest, ShortAck_ResetsDataLengthNotMatch) {
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    receive(0xF1, Bytes{0x08});
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch F1"}));
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_EQ(state(), kIdle);
}

// Start-up: over Bluetooth LE the start-up reply reports the link twice (with the peripheral second), over
// classic once; the Init reply records the firmware version (or "0" when shorter than 8 bytes) and reports the
// link; after an Init that asked for a session it reports 245 and nothing else.
TEST_F(ZodeRer0ReceiveTest, StartUpAndInit_Links_Reported) {
    receive(0x66, bytesFromHex("6607003F000003E801BD"));
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"BTv2Connected"}));

    struct Case {
        const char* name;
        Bytes payload;
        const char* version;
    };
    const std::vector<Case> cases = {
        {"8 bytes", bytesFromHex("0000000000000105"), "01.05"},
        {"version 2.10", bytesFromHex("000000000000020A"), "02.10"},
        {"7 bytes", bytesFromHex("00000000000001"), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        receive(0x51, c.payload);
        scheduler->runFor(50ms);
        EXPECT_EQ(recorder->take(), (std::vector<std::string>{"BTv2Connected"}));
        const Dictionary info = zrData().unifiedDeviceInfoDict();
        EXPECT_EQ(info.textOr("firmwareVersion"), c.version);
        EXPECT_EQ(info.textOr("commandFormat"), "0");
        EXPECT_EQ(info.textOr("productName"), "ZodeRer0");
    }
    clear();
    zrData().setUnifiedDeviceInfo("firmwareVersion", "9.9");
    main->setInit0x50Or0x5001Flag("kEmvDevice3_init0x51_isRequestingSessionToken", true, "test");
    receive(0x51, bytesFromHex("0000000000000105"));
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"sessionError 245 Current firmware do not support session mode."}));
    EXPECT_EQ(zrData().unifiedDeviceInfoDict().textOr("firmwareVersion"), "9.9");
    EXPECT_FALSE(main->isRequestingSessionToken(false, "test"));
}

TEST_F(ZodeRer0ReceiveTest, StartUp_OverBTv4_ConnectedTwice) {
    accessory->connected = false;
    auto reader = connectedReader(7);
    bindZodeRer(3);
    trovix::EmvDevice3_CmdTempData::sharedInstance().setTempConnectingPeripheral(Dictionary{{"x", 1}});
    reader->send(SimulatedReaderCodec::stuff(bytesFromHex("6607003F000003E801BD")));
    reader->send(bytesFromHex("6607003F000003E801BD"));
    scheduler->runFor(200ms);
    const auto calls = recorder->take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"BTv4Connected", "BTv4Connected:"}));
    EXPECT_TRUE(trovix::EmvDevice3_CmdTempData::sharedInstance().tempConnectingPeripheral().empty());
}

// The session reply: not awaited, nothing; awaited with right values the session is up; with wrong ones the
// utility's error; without a vendor token nothing.
TEST_F(ZodeRer0ReceiveTest, SessionReply_Table_InitializedOrError) {
    auto& session = trovix::EmvDevice3_SessionTokenUtility::sharedInstance();
    const Bytes vendor = bytesFromHex("0123456789ABCDEF");
    const Bytes random = bytesFromHex("1122334455667788");
    struct Case {
        const char* name;
        bool asked;
        bool vendorToken;
        bool right;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"not asked", false, true, true, {}},
        {"right", true, true, true, {"sessionInitialized"}},
        {"wrong", true, true, false, {"sessionError 247 Invalid vendorToken (S01)"}},
        {"no vendor token", true, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        session.clearSessionTokenData("test");
        if (c.vendorToken) session.setCurrentVendorToken("0123456789ABCDEF", "test");
        session.setCurrentSessionMode("00", "test");
        if (c.asked) main->setInit0x50Or0x5001Flag("kEmvDevice3_init0x51_isRequestingSessionToken", true, "test");
        const auto frame = SimulatedReaderCodec::parseC05(
            *SimulatedReaderCodec::unstuff(SimulatedZodeRerReader::sessionReply(vendor, random, "00", c.right)));
        receive(0x53, frame->data);
        scheduler->runFor(50ms);
        EXPECT_EQ(recorder->take(), c.reports);
        if (c.name == std::string("right")) {
            EXPECT_EQ(session.getCurrentSessionToken("test"),
                      platform::hexFromBytes(SimulatedZodeRerReader::sessionToken(vendor, random)));
        }
    }
    session.clearSessionTokenData("test");
}

// Blocks: 1, 1, 2 give one reply; 1, 3 stop at 1 and end by the 4.0 s wait; a finished reply received again is
// dropped until a reset.
TEST_F(ZodeRer0ReceiveTest, Blocks_RepeatGapAndFinished_AsJoined) {
    inFlight("kCmdSet_CheckCardStatus_0x7A");
    zrData().setCurrCmdBlockNum_OldProtocol(-10000);
    for (const auto& b : std::vector<Bytes>{bytesFromHex("0201AA"), bytesFromHex("0201AA"), bytesFromHex("0202BBCC")}) {
        receive(0x7B, b);
        scheduler->runFor(50ms);
    }
    auto decoded = zr->takeDecodedFrames();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].replyText, "AABBCC");
    EXPECT_EQ(decoded[0].receivedName, "kCmdSet_CheckCardStatus_0x7B");
    EXPECT_EQ(decoded[0].sentName, "kCmdSet_CheckCardStatus_0x7A");
    EXPECT_EQ(zrData().currCmdBlockNum_OldProtocol(), -0x7B);
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(acks(), (std::vector<std::string>{"7B00", "7B00", "7B00"}));
    // Received again: dropped.
    receive(0x7B, bytesFromHex("0101DD"));
    scheduler->runFor(50ms);
    EXPECT_TRUE(zr->takeDecodedFrames().empty());
    // After a reset the same reply is taken again.
    zr->ResetTimerAndResetTempData();
    receive(0x7B, bytesFromHex("0101DD"));
    scheduler->runFor(50ms);
    EXPECT_EQ(zr->takeDecodedFrames().size(), 1u);

    inFlight("kCmdSet_CheckCardStatus_0x7A");
    receive(0x7B, bytesFromHex("0301AA"));
    scheduler->runFor(50ms);
    receive(0x7B, bytesFromHex("0303CC"));
    scheduler->runFor(3900ms);
    EXPECT_TRUE(zr->takeDecodedFrames().empty());
    EXPECT_TRUE(recorder->take().empty());
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
}

// Empty multi-block frames: the APDU reply and the EMV card data report an empty result, any other resets.
TEST_F(ZodeRer0ReceiveTest, Blocks_EmptyPayload_EmptyResultOrReset) {
    for (int id : {0x79, 0x2D}) {
        SCOPED_TRACE(id);
        inFlight("kCmdSet_GetDeviceInfo_0x08");
        receive(id, {});
        scheduler->runFor(50ms);
        const auto decoded = zr->takeDecodedFrames();
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_TRUE(decoded[0].payload.empty());
        EXPECT_TRUE(decoded[0].replyText.empty());
    }
    inFlight("kCmdSet_StartEMV_0x86");
    receive(0x0F, {});
    scheduler->runFor(50ms);
    EXPECT_TRUE(zr->takeDecodedFrames().empty());
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_TRUE(recorder->take().empty());
}

// The dispatch table as data, first match wins; a name without a decoder resets with 61 and its ID.
TEST_F(ZodeRer0ReceiveTest, Dispatch_Table_RowsAndNoDecoder) {
    const std::vector<std::pair<int, std::string>> rows = {
        {0x43, "encryptData"}, {0x29, "iccPower"}, {0x27, "iccPower"}, {0xA1, "keyResult"}, {0xA3, "keyResult"},
        {0x73, "phoneNumberOrReferral"}, {0x1D, "phoneNumberOrReferral"}, {0x91, "update0x91"},
        {0x45, "emvRequest"}, {0x0B, "emvRequest"}, {0x81, "emvRequest"}, {0x0D, "emvRequest"}, {0x21, "emvRequest"},
        {0x23, "emvRequest"}, {0x11, "emvRequest"}, {0x09, "deviceInfo"}, {0x05, "setAmountRequest"},
        {0x30, "emvResult"}, {0x32, "emvResult"}, {0x35, "emvResult"}, {0x33, "emvResult"}, {0x71, "emvResult"},
        {0x25, "emvResult"}, {0x87, "emvResult"}, {0x57, "emvResult"}, {0x5B, "deviceResult"}, {0x59, "deviceResult"},
        {0x5F, "deviceResult"}, {0x49, "deviceResult"}, {0x47, "deviceResult"}, {0x6F, "deviceResult"},
        {0x65, "deviceResult"}, {0x6B, "deviceResult"}, {0x6D, "deviceResult"}, {0x67, "deviceResult"},
        {0x69, "deviceResult"},
    };
    for (const auto& [id, row] : rows) {
        SCOPED_TRACE(id);
        inFlight("kCmdSet_GetDeviceInfo_0x08");
        receive(id, Bytes{0x00, 0x01});
        scheduler->runFor(50ms);
        const auto decoded = zr->takeDecodedFrames();
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].row, row);
        EXPECT_EQ(decoded[0].cmdID, id);
        EXPECT_EQ(state(), kIdle);
        EXPECT_TRUE(recorder->take().empty());
    }
    // The block rows and the frames the path handles itself.
    for (int id : {0x1B, 0x19, 0x15, 0x17, 0x0F, 0x95, 0x97, 0x93, 0x4D, 0x7B, 0x07, 0x2D, 0x79})
        EXPECT_EQ(ZR::dispatchRowFor(zr->getCmdNameByCmdID(static_cast<std::uint8_t>(id)), id), "blocks") << id;
    EXPECT_EQ(ZR::dispatchRowFor("kCmdSet_PowerDown_0x4E", 0x4E), "powerDown");

    inFlight("kCmdSet_EnableInputAmount_0x5C");
    receive(0x5C, Bytes{0x00});
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command ZR1-5C"}));
    EXPECT_TRUE(zrData().currCmdName().empty());

    // A power-down sets Idle and is not acknowledged.
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    receive(0x4E, {});
    scheduler->runFor(50ms);
    EXPECT_EQ(state(), kIdle);
    EXPECT_TRUE(acks().empty());
    EXPECT_EQ(zrData().currCmdName(), "kCmdSet_GetDeviceInfo_0x08");
}

}  // namespace
}  // namespace oldtest
