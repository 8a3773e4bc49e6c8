// Link management end to end against the simulated reader over Bluetooth LE
// in virtual time: connection with the start-up exchange and Init, an
// unanswered start-up, the orderly disconnect, connect time-outs, channel
// events and the requests that are refused.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"

namespace emvtest {
namespace {

class LinkTest : public LinkFixture {};

// Connect, start-up, the reader's start-up answer, Init and its result: connected with the peripheral, Idle, mode 3.
TEST_F(LinkTest, Connect_StartUpAndInit_ReportsConnected) {
    auto reader = readerAnsweringInit();
    connectByUUID(reader);
    const auto frames = reader->reader()->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().kind, simulators::SimulatedReader::Frame::Kind::StartUp);
    EXPECT_EQ(reader->receivedCommandIds().size(), 1u);  // Init
    const auto connected = recorder->named("PS_onBTv4Connected:");
    ASSERT_EQ(connected.size(), 1u);
    const auto peripheral = connected[0].record.get(trovix::kEmvDevice3_Wrapper_NSObject);
    ASSERT_TRUE(peripheral);
    EXPECT_EQ(peripheral->objectAs<platform::BluetoothPeripheral>(), controller->getConnectedPeripheral());
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_EQ(modes().getCurrentCommMode(), 3);
    EXPECT_TRUE(main->isInitSuccess());
    EXPECT_TRUE(recorder->errors().empty());
}

// An unanswered start-up drops the reader with 69 (70 with the BT texts after connectBT:).
TEST_F(LinkTest, Connect_StartUpUnanswered_DroppedWithError) {
    for (bool autoSelect : {false, true}) {
        SCOPED_TRACE(autoSelect);
        recorder->delivered.clear();
        simulators::SimulatedReader::Options options;
        options.answersStartUp = false;
        auto reader = readerAnsweringInit(bytesFromHex("D30430353030"), options);
        if (autoSelect)
            main->connectBT(Value(reader->device()->identifier()), 10);
        else
            main->connectBTv4withUUID(Value(reader->device()->identifier()), 10);
        scheduler->runFor(12s);
        const std::pair<long long, std::string> expected =
            autoSelect ? std::pair<long long, std::string>{70, "ErrorType_BTFailToStart: Startup command no response"}
                       : std::pair<long long, std::string>{69, "ErrorType_BTv4FailToStart: Startup command no response"};
        ASSERT_FALSE(recorder->errors().empty());
        EXPECT_EQ(recorder->errors().front(), expected);
        EXPECT_FALSE(controller->isConnectedBTv4Device());
        EXPECT_TRUE(reader->receivedCommandIds().empty());
        bluetooth().setIsUsingBTAutoSelectMode(false);
    }
}

// A disconnect sends 0x802A and closes 0.6 s later without an answer; reported 1.0 s after the link goes.
TEST_F(LinkTest, Disconnect_Connected_ForceDisconnectThenClose) {
    auto reader = readerAnsweringInit();
    connectByUUID(reader);
    recorder->delivered.clear();
    const auto start = scheduler->now();
    main->disconnectBTAll_EmvDevice();
    scheduler->runFor(500ms);
    EXPECT_EQ(reader->receivedCommandIds().back(), "802A");
    EXPECT_TRUE(controller->isConnectedBTv4Device());
    scheduler->runFor(200ms);
    EXPECT_FALSE(controller->isConnectedBTv4Device());
    scheduler->runFor(2s);
    const auto reports = recorder->named("PS_onBTDisconnected:isReset:callFrom:");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(std::chrono::duration<double>(reports[0].at - start).count(), 1.6, 0.1);
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(modes().getCurrentCommMode(), 0);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
}

// A disconnect in mode 0 still reports the disconnection.
TEST_F(LinkTest, Disconnect_UnknownMode_StillReports) {
    main->disconnectBTAll_EmvDevice();
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->named("PS_onBTDisconnected:isReset:callFrom:").size(), 1u);
}

// A connect time-out after the reader did connect keeps mode and state and still reports.
TEST_F(LinkTest, ConnectTimeout_AfterConnected_KeepsModeAndState) {
    auto reader = readerAnsweringInit();
    connectByUUID(reader);
    main->onBTControllerBTv4ConnectTimeout();
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->named("PS_onBTv4ConnectTimeout:").size(), 1u);
    EXPECT_EQ(modes().getCurrentCommMode(), 3);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}

// The channel's event codes: their reports and the mode after them.
TEST_F(LinkTest, OnEvent_Codes_Reports) {
    struct Row {
        int code;
        int modeBefore;
        const char* name;  // nullptr: nothing reported
        long long error;
        int modeAfter;
    };
    const Row rows[] = {
        {0, 1, "PS_onAudioNoDeviceDetected:", 0, 1}, {0, 3, nullptr, 0, 3},
        {1, 1, "PS_onError:", 67, 0},                {2, 1, "PS_onError:", 67, 0},
        {3, 3, nullptr, 0, 3},                       {4, 3, nullptr, 0, 3},
        {5, 1, "PS_onAudioInterrupted:", 0, 1},      {6, 1, "PS_onError:", 58, 1},
        {7, 1, "PS_onError:", 58, 1},                {8, 3, nullptr, 0, 3},
        {9, 3, nullptr, 0, 3},                       {10, 3, "PS_onError:", 61, 3},
        {12, 3, "PS_onError:", 59, 3},               {13, 3, "PS_onError:", 59, 3},
        {14, 3, "PS_onError:", 59, 3},               {99, 3, nullptr, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        recorder->delivered.clear();
        modes().setCommMode("test", row.modeBefore);
        main->onEvent(row.code);
        scheduler->runFor(300ms);
        if (!row.name) {
            EXPECT_TRUE(recorder->delivered.empty());
        } else {
            ASSERT_EQ(recorder->delivered.size(), 1u);
            EXPECT_EQ(recorder->names()[0], row.name);
            if (row.error) {
                EXPECT_EQ(recorder->errors()[0].first, row.error);
            }
        }
        EXPECT_EQ(modes().getCurrentCommMode(), row.modeAfter);
    }
}

// USB requests are refused with their texts; Bluetooth by audio on a legacy reader gets 60 and sends nothing.
TEST_F(LinkTest, Requests_NotSupported_Error60) {
    main->connectUsb();
    main->disconnectUsb();
    scheduler->runFor(100ms);
    std::vector<std::pair<long long, std::string>> expected{{60, "This function is for OS X/macOS platform only."},
                                                            {60, "This function is for macOS only."}};
    EXPECT_EQ(recorder->errors(), expected);

    auto reader = readerAnsweringInit();
    connectByUUID(reader);
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID",
                                                  "ProductID_OldFW_ZodeRer");
    recorder->delivered.clear();
    const auto before = reader->receivedCommandIds().size();
    main->enableBluetoothByAudio();
    scheduler->runFor(1s);
    expected = {{60, "Device not support this function"}};
    EXPECT_EQ(recorder->errors(), expected);
    EXPECT_EQ(reader->receivedCommandIds().size(), before);
}

}  // namespace
}  // namespace emvtest
