// The Bluetooth connection controller over the fake central in virtual
// time: connect timeouts, the LE checks, retries and reconnects, the merged
// device list of auto-select mode, LE error codes and bad input.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"

namespace emvtest {
namespace {

using ConnectResult = platform::FakeBluetoothDevice::ConnectResult;

struct TestAccessory : platform::Object {};

class BluetoothControllerTest : public LinkFixture {
protected:
    // A device that never answers a connect.
    std::shared_ptr<platform::FakeBluetoothDevice> silentDevice() {
        auto device = std::make_shared<platform::FakeBluetoothDevice>();
        device->setConnectResult(ConnectResult::NoAnswer);
        environment->addDevice(device);
        scheduler->runFor(100ms);
        return device;
    }
    std::shared_ptr<platform::BluetoothPeripheral> peripheralOf(const platform::FakeBluetoothDevice& device) {
        auto found = controller->retrievePeripheralsWithUUID(device.identifier());
        return found && !found->empty() ? found->front() : nullptr;
    }
    std::vector<std::pair<long long, std::string>> errors() {
        scheduler->runFor(200ms);
        return recorder->errors();
    }
    // The debug lines of the Bluetooth controller, with their times.
    std::vector<std::pair<platform::TimePoint, std::string>> debugLines;
    void captureDebug() {
        EmvDevice3_MainController::setDebugHook([this](const std::string& line) {
            if (line.find("Reconnecting") != std::string::npos)
                debugLines.emplace_back(scheduler->now(), line);
        });
    }
    void TearDown() override {
        EmvDevice3_MainController::setDebugHook({});
        LinkFixture::TearDown();
    }
};

// connectBT: a peripheral connects with 8 s whatever is given; a UUID text with max(5, t).
TEST_F(BluetoothControllerTest, ConnectBT_PeripheralOrText_Timeouts) {
    auto device = silentDevice();
    main->connectBT(Value(peripheralOf(*device)), 30);
    EXPECT_EQ(bluetooth().connectBTv4Timeout(), 8);
    EXPECT_TRUE(bluetooth().isConnectingBTv4Device());
    bluetooth().disconnectBT4_BTController();
    scheduler->runFor(100ms);
    main->connectBT(Value(device->identifier()), 2);
    EXPECT_EQ(bluetooth().connectBTv4Timeout(), 5);
    EXPECT_TRUE(bluetooth().isUsingBTAutoSelectMode());
}

// A connect by UUID with 2 s to a silent reader times out after 5 s.
TEST_F(BluetoothControllerTest, ConnectBTv4withUUID_SilentReader_TimeoutAfter5s) {
    auto device = silentDevice();
    const auto start = scheduler->now();
    main->connectBTv4withUUID(Value(device->identifier()), 2);
    EXPECT_EQ(modes().getCurrentCommMode(), 3);
    scheduler->runFor(4900ms);
    EXPECT_TRUE(recorder->named("PS_onBTv4ConnectTimeout:").empty());
    scheduler->runFor(2s);
    const auto timeouts = recorder->named("PS_onBTv4ConnectTimeout:");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_GE(timeouts[0].at - start, 5s);
    EXPECT_EQ(modes().getCurrentCommMode(), 0);
    EXPECT_FALSE(bluetooth().isConnectingBTv4Device());
}

// The LE checks by adapter state: off asks for the settings without an error; unsupported 75; unauthorised 70.
TEST_F(BluetoothControllerTest, ScanBTv4_AdapterStates_ChecksReport) {
    struct Case {
        platform::BluetoothCentralState state;
        const char* name;
        long long error;  // 0: none
    };
    const Case cases[] = {
        {platform::BluetoothCentralState::PoweredOff, "PS_onRequestEnableBluetoothInSettings:", 0},
        {platform::BluetoothCentralState::Unsupported, "PS_onError:", 75},
        {platform::BluetoothCentralState::Unauthorized, "PS_onError:", 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        recorder->delivered.clear();
        environment->setState(c.state);
        scheduler->runFor(100ms);
        main->scanBTv4({"DEROV"}, 10);
        scheduler->runFor(200ms);
        EXPECT_EQ(recorder->named(c.name).size(), 1u);
        if (c.error) {
            EXPECT_EQ(recorder->errors().at(0).first, c.error);
        } else {
            EXPECT_TRUE(recorder->errors().empty());
        }
        EXPECT_FALSE(bluetooth().isMonitoringBTv4());
    }
}

// With an LE reader connected a scan gets 77; a second connect while one runs gets 57.
TEST_F(BluetoothControllerTest, Connect_WhileConnectedOrConnecting_Refused) {
    auto device = silentDevice();
    main->connectBTv4withUUID(Value(device->identifier()), 10);
    main->connectBTv4withUUID(Value(device->identifier()), 10);
    const std::vector<std::pair<long long, std::string>> second{
        {57, "ErrorType_IllegalStateException: Can only connect one BT device."}};
    EXPECT_EQ(errors(), second);
    bluetooth().disconnectBT4_BTController();
    recorder->delivered.clear();

    auto reader = readerAnsweringInit();
    connectByUUID(reader);
    ASSERT_TRUE(controller->isConnectedBTv4Device());
    recorder->delivered.clear();
    main->scanBTv4({"DEROV"}, 10);
    const std::vector<std::pair<long long, std::string>> connected{{77, "ErrorType_BTv4AlreadyConnected"}};
    EXPECT_EQ(errors(), connected);
}

// A disconnect during a connect schedules one reconnect 2.1 s later; a second disconnect replaces it.
TEST_F(BluetoothControllerTest, DisconnectWhileConnecting_OneReconnectReplaced) {
    captureDebug();
    auto device = silentDevice();
    main->connectBTv4withUUID(Value(device->identifier()), 30);
    bluetooth().handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    scheduler->runFor(1s);
    const auto second = scheduler->now();
    bluetooth().handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    scheduler->runFor(2050ms);
    EXPECT_TRUE(debugLines.empty());
    scheduler->runFor(100ms);
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NEAR(std::chrono::duration<double>(debugLines[0].first - second).count(), 2.1, 0.01);
    EXPECT_EQ(bluetooth().connectRetryCountBTv4(), 7);
}

// After eight reconnects the ninth filter error gives 69 "Failed to connect (FIL1)." (70 in auto-select mode).
TEST_F(BluetoothControllerTest, FilterErrors_NinthReports) {
    for (bool autoSelect : {false, true}) {
        SCOPED_TRACE(autoSelect);
        recorder->delivered.clear();
        auto device = silentDevice();
        if (autoSelect)
            main->connectBT(Value(device->identifier()), 30);
        else
            main->connectBTv4withUUID(Value(device->identifier()), 30);
        for (int i = 0; i < 8; ++i) {
            bluetooth().handleGACallback_onBTv4Error(0, "");
            scheduler->runFor(2200ms);
        }
        EXPECT_EQ(bluetooth().connectRetryCountBTv4(), 0);
        EXPECT_TRUE(recorder->errors().empty());
        bluetooth().handleGACallback_onBTv4Error(0, "");
        const std::vector<std::pair<long long, std::string>> expected{
            {autoSelect ? 70 : 69, "Failed to connect (FIL1)."}};
        EXPECT_EQ(errors(), expected);
        EXPECT_FALSE(bluetooth().isConnectingBTv4Device());
        EXPECT_EQ(modes().getCurrentCommMode(), 0);
        bluetooth().disconnectBT4_BTController();
        scheduler->runFor(100ms);
    }
}

// When the last reconnect ends in a disconnection the connect is over: a new one is not refused.
TEST_F(BluetoothControllerTest, LastReconnectDisconnected_NextConnectAllowed) {
    auto device = silentDevice();
    main->connectBTv4withUUID(Value(device->identifier()), 30);
    bluetooth().updateConnectRetryCountBTv4(0, "test");
    bluetooth().handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    scheduler->runFor(1200ms);
    EXPECT_EQ(recorder->named("PS_onBTv4Disconnected:isReset:callFrom:").size(), 1u);
    EXPECT_FALSE(bluetooth().isConnectingBTv4Device());
    recorder->delivered.clear();
    main->connectBTv4withUUID(Value(device->identifier()), 30);
    EXPECT_TRUE(errors().empty());
}

// In auto-select mode a classic list [A] then an LE list [P] with RSSI [r] reports [A, P] with [r].
TEST_F(BluetoothControllerTest, AutoSelect_ClassicThenLe_MergedList) {
    auto device = silentDevice();
    auto peripheral = peripheralOf(*device);
    main->startBTScan({"DEROV"}, 10);
    ASSERT_TRUE(bluetooth().isMonitoringBTv2());
    auto accessoryA = std::make_shared<TestAccessory>();
    bluetooth().handleGACallback_onBTv2DeviceListRefresh(nullptr, {accessoryA});
    bluetooth().handleGACallback_onBTv4DeviceListRefresh(nullptr, {peripheral}, {-42});
    scheduler->runFor(200ms);
    const auto lists = recorder->named("PS_onBTDeviceListRefresh:");
    ASSERT_EQ(lists.size(), 2u);
    const auto merged = lists[1].record.array(trovix::kEmvDevice3_Wrapper_ArrayData1).valueOr({});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].objectAs<TestAccessory>(), accessoryA);
    EXPECT_EQ(merged[1].objectAs<platform::BluetoothPeripheral>(), peripheral);
    const auto rssi = lists[1].record.array(trovix::kEmvDevice3_Wrapper_ArrayData2).valueOr({});
    ASSERT_EQ(rssi.size(), 1u);
    EXPECT_EQ(rssi[0].toSigned(), -42);
    EXPECT_FALSE(lists[0].record.contains(trovix::kEmvDevice3_Wrapper_ArrayData2));
}

// LE error codes 8, 9 and 10 change nothing.
TEST_F(BluetoothControllerTest, LeErrors8To10_NoChange) {
    auto device = silentDevice();
    main->connectBTv4withUUID(Value(device->identifier()), 30);
    scheduler->runFor(100ms);
    recorder->delivered.clear();
    for (int code : {8, 9, 10}) bluetooth().handleGACallback_onBTv4Error(code, "");
    scheduler->runFor(3s);
    EXPECT_TRUE(recorder->delivered.empty());
    EXPECT_TRUE(bluetooth().isConnectingBTv4Device());
    EXPECT_EQ(bluetooth().connectRetryCountBTv4(), 8);
    EXPECT_EQ(modes().getCurrentCommMode(), 3);
}

// A missing, empty or non-text UUID and a missing peripheral get their errors.
TEST_F(BluetoothControllerTest, Connect_BadInput_Errors) {
    struct Case {
        const char* what;
        std::function<void()> call;
        long long number;
        const char* text;
    };
    const Case cases[] = {
        {"null", [&] { main->connectBTv4withUUID(Value(), 10); }, 50, "ErrorType_InvalidInput: UUID is null."},
        {"number", [&] { main->connectBTv4withUUID(Value(12), 10); }, 53,
         "ErrorType_InvalidInput_InvalidDataFormat: UUID need to be NSString data type."},
        {"empty", [&] { main->connectBTv4withUUID(Value(""), 10); }, 50, "ErrorType_InvalidInput: UUID is empty."},
        {"no peripheral", [&] { main->connectBTv4(nullptr, 10); }, 69,
         "ErrorType_BTv4FailToStart: Peripheral is null."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->delivered.clear();
        bluetooth().disconnectBT4_BTController();
        bluetooth().setIsUsingBTAutoSelectMode(false);
        c.call();
        const std::vector<std::pair<long long, std::string>> expected{{c.number, c.text}};
        EXPECT_EQ(errors(), expected);
    }
}

}  // namespace
}  // namespace emvtest
