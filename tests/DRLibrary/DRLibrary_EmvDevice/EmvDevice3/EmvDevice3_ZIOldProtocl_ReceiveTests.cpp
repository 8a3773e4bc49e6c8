// The ZodIdiza0 legacy receive path: frames as the channel takes them off the
// audio line (legacy frames through the test audio link), named,
// acknowledged, gated on a started EMV exchange, judged by their
// acknowledgement status, joined from blocks and handed to the decoders.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"

#include "Platform/App/Application.h"
#include "Platform/App/DeviceInfo.h"

#include <algorithm>
#include <functional>

namespace oldtest {
namespace {

using simulators::SimulatedReaderCodec;
using Data = trovix::EmvDevice3_ZIOldProtocl_CmdTempData;

Data& ziData() { return Data::sharedInstance(); }

constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;
const std::string kDeviceNoRespond = "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond";

class ZodIdiza0ReceiveTest : public OldProtocolFixture {
protected:
    void SetUp() override {
        OldProtocolFixture::SetUp();
        bindZodIdizaOnOlderPhone();
        audio->signalFrequency = 7350;
        zi->setResultObserverForTesting(
            [this](const std::string& name, const std::string& text) { handedOver.push_back(name + " " + text); });
    }
    // One legacy frame from the reader, decoded.
    void receive(int id, const std::string& payloadHex, std::chrono::milliseconds after = 50ms) {
        audio->signalResult = SimulatedReaderCodec::c05Frame(static_cast<std::uint8_t>(id), 0x00, bytesFromHex(payloadHex));
        controller->performInMainThread_SignalEnd();
        scheduler->runFor(after);
    }
    void ack(int id, int status, std::chrono::milliseconds after = 50ms) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X", id, status);
        receive(0xF1, hex, after);
    }
    // A host command sent and its reply timer armed.
    void sent(const std::string& name, const Bytes& payload = {}) {
        ASSERT_TRUE(send(*zi, name, payload));
        scheduler->runFor(300ms);
        ASSERT_EQ(state(), kWaiting);
    }
    // The replies handed to the result decoders, as "name text", oldest first.
    std::vector<std::string> decoded() const { return handedOver; }
    std::vector<std::string> handedOver;
    // A started EMV exchange: the plain start sent and taken.
    void startedExchange() {
        zi->startEmv(36);
        scheduler->runFor(300ms);
        ack(0x86, 0x00);
        recorder->take();
    }
};

// An unknown ID resets both controllers and reports 60, even while a command is in flight.
TEST_F(ZodIdiza0ReceiveTest, UnknownId_WhileCommandInFlight_ResetsAndReports60) {
    sent("kCmdSet_getKsn_0x2A", Bytes{0x10});
    receive(0x99, "0102");
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{
                                    "error 60 EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable - API do not recognize "
                                    "this command (ZodIdiza0)"}));
    EXPECT_TRUE(ziData().currCmdName().empty());
    EXPECT_EQ(state(), kIdle);
    scheduler->runFor(5s);
    EXPECT_TRUE(recorder->take().empty());
}

// Every frame but the power-down re-arms the 10 s background stop.
TEST_F(ZodIdiza0ReceiveTest, BackgroundStop_ReArmedByEveryFrameButPowerDown) {
    for (int id : {0x29, 0x4E}) {
        SCOPED_TRACE(id);
        bindZodIdiza();
        main->updateControllerState("test", kIdle);
        controller->clearCommandHistory();
        auto& app = platform::Application::sharedApplication();
        app.applicationWillResignActive();
        app.applicationDidEnterBackground();  // empty history: the stop comes 0.1 s later
        receive(id, id == 0x29 ? "00" : "", 10ms);
        scheduler->runFor(1s);
        EXPECT_EQ(state() == EmvDevice3_MainController::kState_CommLinkUninitialized, id == 0x4E);
        channeltest::returnAppToForeground(*scheduler);
        recorder->take();
    }
}

// An EMV request outside a started exchange is acknowledged, the timers stop, the state goes Idle and the
// card check or device-information request goes out again; other commands are not repeated.
TEST_F(ZodIdiza0ReceiveTest, EmvRequestOutsideExchange_AcknowledgedAndRequestSentAgain) {
    struct Case {
        std::string name;
        std::vector<int> sentAfter;
    };
    const std::vector<Case> cases = {
        {"kCmdSet_CheckCardStatus_0x7A", {0xF1, 0x7A}},
        {"kCmdSet_GetDeviceInfo_0x08", {0xF1, 0x08}},
        {"kCmdSet_getKsn_0x2A", {0x2A, 0xF1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->clearCommandHistory();
        sent(c.name, Bytes{0x10});
        receive(0x05, "", 20ms);
        EXPECT_EQ(ziData().tempAckData(), bytesFromHex("0500"));
        EXPECT_EQ(ziData().currCmdName(), c.name);
        scheduler->runFor(300ms);
        EXPECT_EQ(sentIDs(), c.sentAfter);  // the history cleared by the request sent again
        scheduler->runFor(20s);
        recorder->take();
    }
    EXPECT_TRUE(decoded().empty());
}

// A repeated frame is acknowledged again and does nothing else.
TEST_F(ZodIdiza0ReceiveTest, RepeatedFrame_AcknowledgedAgainOnly) {
    sent("kCmdSet_getKsn_0x2A", Bytes{0x10});
    ack(0x2A, 0x00);
    receive(0x2B, "0102");
    receive(0x2B, "0102");
    EXPECT_EQ(decoded(), (std::vector<std::string>{"kCmdSet_getKsn_0x2B 0102"}));
    const auto ids = sentIDs();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0xF1), 2);
}

// The reader's answer to the command-format probe settles the old format, stops the timers, sends nothing.
TEST_F(ZodIdiza0ReceiveTest, Init0x51_SetsOldFormatAndIdle) {
    sent("kCmdSet_Init_0x50");
    receive(0x51, "");
    EXPECT_EQ(ziData().unifiedDeviceInfoDict().signedInteger("commandFormat").valueOr(-1), 0);
    EXPECT_EQ(ziData().unifiedDeviceInfoDict().textOr("productName"), "ZodIdiza");
    EXPECT_EQ(state(), kIdle);
    scheduler->runFor(5s);
    EXPECT_EQ(sentIDs(), (std::vector<int>{0x50, 0xF1}));
    EXPECT_TRUE(recorder->take().empty());
}

// Acknowledgement statuses: 00 and F5 (battery 34) accept, F0 and F2 to F4 change nothing, F6 resets with
// battery 35, any other resets with 60.
TEST_F(ZodIdiza0ReceiveTest, AckStatus_Table_ActionByStatus) {
    struct Case {
        int status;
        std::vector<std::string> calls;
        bool resultWait;  // the 5.0 s wait of an accepted command
        bool reset;
    };
    const std::string unknown = "error 60 EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable - Unknown command status 1";
    const std::vector<Case> cases = {
        {0x00, {}, true, false},        {0xF5, {"batteryLow 34"}, true, false}, {0xF0, {}, false, false},
        {0xF2, {}, false, false},       {0xF3, {}, false, false},                {0xF4, {}, false, false},
        {0xF6, {"batteryLow 35"}, false, true}, {0x01, {unknown}, false, true}, {0xEF, {unknown}, false, true},
        {0xF7, {unknown}, false, true}, {0xFF, {unknown}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sent("kCmdSet_ReadTerminalSetting_0x48", bytesFromHex("109F1A"));
        ack(0x48, c.status);
        EXPECT_EQ(recorder->take(), c.calls);
        EXPECT_EQ(ziData().currCmdName().empty(), c.reset);
        EXPECT_EQ(ziData().isReceivedAck(), !c.reset);
        const double wait = ziData().timerInfoDict().number("TimerDict_maxSecondToWait").valueOr(0);
        if (c.resultWait) {
            EXPECT_EQ(wait, 5.0);
            scheduler->runFor(4900ms);
            EXPECT_TRUE(recorder->take().empty());
        }
        scheduler->runFor(20s);
        EXPECT_EQ(recorder->take(), c.reset ? std::vector<std::string>{} : std::vector<std::string>{kDeviceNoRespond});
        EXPECT_EQ(state(), kIdle);
    }
}

// An acknowledgement naming neither 00 nor the command in flight is a late one: ignored.
TEST_F(ZodIdiza0ReceiveTest, LateAck_OfAnotherCommand_Ignored) {
    sent("kCmdSet_getKsn_0x2A", Bytes{0x10});
    const auto timer = ziData().timerInfoDict();
    ack(0x7E, 0x00);
    ack(0x7E, 0xF1);
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_FALSE(ziData().isReceivedAck());
    EXPECT_EQ(ziData().currCmdName(), "kCmdSet_getKsn_0x2A");
    EXPECT_EQ(ziData().timerInfoDict(), timer);
    EXPECT_EQ(state(), kWaiting);
}

// Refusals (F1) by acknowledged ID and sent command.
TEST_F(ZodIdiza0ReceiveTest, Refusal_Table_ByIdAndSentCommand) {
    struct Case {
        std::string sentName;
        int ackedID;
        std::vector<std::string> calls;
        bool reset;
        int stateAfter;
    };
    const std::vector<Case> cases = {
        {"kCmdSet_GetDataFromServer_0x12", 0x12, {}, false, kWaiting},
        {"kCmdSet_getKsn_0x2A", 0x00, {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - Err00"}, true, kIdle},
        {"kCmdSet_SetAmount_0x04", 0x04, {}, false, kIdle},
        {"kCmdSet_CancelCheckCard_0x7E", 0x7E, {"cancelCheckCard NO"}, false, kIdle},
        {"kCmdSet_getKsn_0x2A", 0x2A, {"error 60 EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable"}, true, kIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentName + " " + std::to_string(c.ackedID));
        ziData().setAmountDataDict(Dictionary{{Data::kPresetAmountKey, Dictionary{{"amount", "1.00"}}}});
        sent(c.sentName, Bytes{0x10});
        ack(c.ackedID, 0xF1);
        EXPECT_EQ(recorder->take(), c.calls);
        EXPECT_EQ(ziData().currCmdName().empty(), c.reset);
        EXPECT_EQ(state(), c.stateAfter);
        if (c.sentName == "kCmdSet_CancelCheckCard_0x7E") {
            EXPECT_TRUE(ziData().amountDataDict().empty());
        }
        scheduler->runFor(20s);
        recorder->take();
    }
    // A refused 00 with no command in flight changes nothing.
    ack(0x00, 0xF1);
    EXPECT_TRUE(recorder->take().empty());
}

// A refused start with data becomes the plain start with the kept option; the later time and connectivity
// requests are marked to answer themselves.
TEST_F(ZodIdiza0ReceiveTest, Refusal0x87_FallsBackToPlainStart) {
    zi->startEmvWithData(Dictionary{{"terminalTime", "240131235959"}, {"emvOption", 37}});
    scheduler->runFor(300ms);
    ack(0x87, 0xF1, 10ms);
    EXPECT_EQ(ziData().currCmdName(), "kCmdSet_StartEMV_0x86");
    EXPECT_EQ(ziData().currCmdData(), bytesFromHex("1001"));
    EXPECT_TRUE(ziData().isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck());
    EXPECT_EQ(ziData().tempTerminalTime(), "240131235959");
    scheduler->runFor(300ms);
    EXPECT_EQ(sentIDs(), (std::vector<int>{0x87, 0x86}));
    EXPECT_TRUE(recorder->take().empty());
}

// Accepted: the card check waits for the card 0.2 s later and goes Idle; the cancel clears the preset and
// reports YES.
TEST_F(ZodIdiza0ReceiveTest, Accepted_CheckCardWaitsAndCancelReportsYes) {
    zi->checkCard(Dictionary{{"checkCardTimeout", 30}});
    scheduler->runFor(300ms);
    const auto at = scheduler->now();
    ack(0x7A, 0x00, 150ms);
    EXPECT_EQ(state(), kIdle);
    EXPECT_TRUE(recorder->calls.empty());
    scheduler->runFor(100ms);
    ASSERT_EQ(recorder->calls, (std::vector<std::string>{"waitingForCard"}));
    EXPECT_NEAR(channeltest::secondsSince(at, recorder->times[0]), 0.2, 0.02);
    recorder->take();
    EXPECT_EQ(ziData().timerInfoDict().number("TimerDict_maxSecondToWait").valueOr(0), 40.0);

    ziData().setAmountDataDict(Dictionary{{Data::kPresetAmountKey, Dictionary{{"amount", "1.00"}}}});
    zi->cancelCheckCard();
    scheduler->runFor(300ms);
    ack(0x7E, 0x00);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"cancelCheckCard YES"}));
    EXPECT_TRUE(ziData().amountDataDict().empty());
    EXPECT_EQ(state(), kIdle);
}

// A command right after the card check was taken, before the card wait began, calls that wait off: no waiting
// report after it, and the command left unanswered ends by its own resends, not by the card wait.
TEST_F(ZodIdiza0ReceiveTest, CommandBeforeCardWait_CardWaitCalledOff) {
    const std::vector<std::pair<std::function<void()>, std::string>> commands = {
        {[this] { zi->cancelCheckCard(); }, "cancelCheckCard NO"},
        {[this] { zi->getKsn(); }, kDeviceNoRespond},
    };
    for (const auto& [command, outcome] : commands) {
        SCOPED_TRACE(outcome);
        zi->checkCard(Dictionary{{"checkCardTimeout", 30}});
        scheduler->runFor(300ms);
        ack(0x7A, 0x00, 20ms);
        command();
        scheduler->runFor(10s);
        EXPECT_EQ(recorder->take(), (std::vector<std::string>{outcome}));
        EXPECT_EQ(state(), kIdle);
        scheduler->runFor(60s);
        EXPECT_TRUE(recorder->take().empty());
    }
}

// A host request whose reply is a frame of its own, taken and then never answered, ends by the 5.0 s result
// wait instead of staying in flight; the reply in time ends it alone.
TEST_F(ZodIdiza0ReceiveTest, Accepted_ReplyNeverComes_EndsByResultWait) {
    const std::vector<std::pair<std::string, int>> commands = {
        {"kCmdSet_getKsn_0x2A", 0x2A},         {"kCmdSet_PowerOnIcc_0x26", 0x26},  {"kCmdSet_PowerOffIcc_0x28", 0x28},
        {"kCmdSet_encryptPin_0x40", 0x40},     {"kCmdSet_encryptData_0x42", 0x42}, {"kCmdSet_APDU_Send_0x78", 0x78},
        {"kCmdSet_CAPK_getCAPKList_0x60", 0x60}, {"kCmdSet_CAPK_findCAPKLocation_0x66", 0x66},
        {"kCmdSet_CAPK_updateCAPK_0x68", 0x68}, {"kCmdSet_CAPK_getEmvReport_0x6C", 0x6C},
    };
    for (const auto& [name, id] : commands) {
        SCOPED_TRACE(name);
        sent(name, Bytes{0x10});
        ack(id, 0x00);
        scheduler->runFor(4800ms);
        EXPECT_TRUE(recorder->take().empty());
        EXPECT_EQ(state(), kWaiting);
        scheduler->runFor(400ms);
        EXPECT_EQ(recorder->take(), (std::vector<std::string>{kDeviceNoRespond}));
        EXPECT_EQ(state(), kIdle);
    }
    sent("kCmdSet_PowerOffIcc_0x28", Bytes{0x10});
    ack(0x28, 0x00);
    receive(0x29, "00", 20s);
    EXPECT_EQ(decoded(), (std::vector<std::string>{"kCmdSet_PowerOffIcc_0x29 00"}));
    EXPECT_TRUE(recorder->take().empty());  // no timeout after the result
}

// Blocks 1, 1, 2 give one reply; 1, 3 stop at 1 and end by the 4.0 s wait.
TEST_F(ZodIdiza0ReceiveTest, Blocks_RepeatJoinedOnceGapEndsByWait) {
    startedExchange();
    receive(0x1B, "0201AABB");
    receive(0x1B, "0201AABB");
    receive(0x1B, "0202CC");
    EXPECT_EQ(decoded(), (std::vector<std::string>{"kCmdSet_RequestAdvice_0x1B AABBCC"}));
    EXPECT_EQ(ziData().currCmdBlockNum_OldProtocol(), -0x1B);
    receive(0x19, "0301DD");
    const auto at = scheduler->now();
    receive(0x19, "0303FF");
    EXPECT_EQ(decoded().size(), 1u);
    EXPECT_EQ(ziData().timerInfoDict().number("TimerDict_maxSecondToWait").valueOr(0), 4.0);
    scheduler->runFor(3800ms);
    EXPECT_TRUE(recorder->take().empty());
    scheduler->runFor(400ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{kDeviceNoRespond}));
    EXPECT_GE(channeltest::secondsSince(at, scheduler->now()), 4.0);
}

// The same online request after the app answered: the kept result goes out again 0.3 s later, once, with no
// second hand-over to the decoder.
TEST_F(ZodIdiza0ReceiveTest, OnlineRequestAgain_AfterAnswer_KeptResultSentOnce) {
    startedExchange();
    receive(0x0F, "01019F0206000000001000");
    EXPECT_EQ(decoded(), (std::vector<std::string>{"kCmdSet_onRequestOnlineProcess_0x0F 9F0206000000001000"}));
    zi->sendOnlineProcessResult(std::string("8A023030"));
    scheduler->runFor(300ms);
    ack(0x12, 0x00);
    controller->clearCommandHistory();
    controller->setCommandHistory([] {
        platform::Array a;
        for (int id : {0x86, 0xF1}) a.push_back(Dictionary{{"cCmdID", id}, {"isReceived", id == 0xF1}});
        return a;
    }());
    receive(0x0F, "01019F0206000000001000", 250ms);
    EXPECT_EQ(sentIDs(), (std::vector<int>{0x86, 0xF1}));  // the acknowledgement only
    scheduler->runFor(300ms);
    EXPECT_EQ(sentIDs(), (std::vector<int>{0x86, 0xF1, 0x12}));
    EXPECT_EQ(ziData().currCmdData(), bytesFromHex("8A023030"));
    ack(0x12, 0x00);
    scheduler->runFor(3s);
    const auto ids = sentIDs();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x12), 1);
    EXPECT_EQ(decoded().size(), 1u);
}

// In a started exchange: a received 0x87 stops and goes Idle; a name without decoder gives ERCD_ELS; frames too
// short for their positions give DataLengthNotMatch.
TEST_F(ZodIdiza0ReceiveTest, Dispatch_StartResultNoDecoderAndShortFrames) {
    struct Case {
        int id;
        std::string payload;
        std::vector<std::string> calls;
    };
    const std::string shortFrame = "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch ";
    const std::vector<Case> cases = {
        {0x87, "00", {}},
        {0x04, "00", {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: ERCD_ELS"}},
        {0x86, "", {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError: ERCD_ELS"}},
        {0x0F, "01", {shortFrame + "0F"}},
        {0x15, "", {}},  // an empty block reply: the exchange reset, nothing reported
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        startedExchange();
        zi->setCommandInFlight("kCmdSet_getKsn_0x2A", Bytes{0x10});
        main->updateControllerState("test", kWaiting);
        receive(c.id, c.payload);
        EXPECT_EQ(recorder->take(), c.calls);
        EXPECT_EQ(state(), kIdle);
        EXPECT_TRUE(decoded().empty());
        scheduler->runFor(20s);
        recorder->take();
    }
    // An acknowledgement of one byte (the channel lets none through; the decoder holds its own check).
    startedExchange();
    zi->onDataReceivedDataCResendByte(0xF1, Bytes{0x00}, 0);
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{shortFrame + "F1"}));
}

}  // namespace
}  // namespace oldtest
