// The communication mode controller: each mode check in modes 0 to 4 and one
// outside, the send gate, and the mode names.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"

namespace emvtest {
namespace {

class CommModeTest : public LinkFixture {
protected:
    // The error numbers reported since the last call.
    std::vector<long long> takeErrors() {
        scheduler->runUntilIdle();
        std::vector<long long> out;
        for (const auto& [n, m] : recorder->errors()) out.push_back(n);
        recorder->delivered.clear();
        return out;
    }
};

// Each check in each mode: its answer and the one error it reports when it refuses.
TEST_F(CommModeTest, Checks_EachMode_AnswerAndError) {
    struct Row {
        int mode;
        bool send, bt, usb;
        long long sendError, btError, usbError;  // 0: none
    };
    const Row rows[] = {
        {0, false, true, true, 58, 0, 0},  {1, true, false, false, 0, 71, 71}, {2, true, true, false, 0, 0, 72},
        {3, true, true, false, 0, 0, 73},  {4, true, false, true, 0, 57, 0},   {7, true, true, true, 0, 0, 0},
    };
    const auto expect = [&](bool answer, bool expected, long long error) {
        EXPECT_EQ(answer, expected);
        const auto errors = takeErrors();
        if (error == 0)
            EXPECT_TRUE(errors.empty());
        else
            EXPECT_EQ(errors, std::vector<long long>{error});
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        modes().setCommMode("test", row.mode);
        expect(modes().isPassCommModeChecking_isAllowToSendCommand(), row.send, row.sendError);
        expect(modes().isValidMode_BTv2("test"), row.bt, row.btError);
        expect(modes().isValidMode_BTv4("test"), row.bt, row.btError);
        expect(modes().isValidMode_AutoSelectBT("test"), row.bt, row.btError);
        expect(modes().isValidMode_USB("test"), row.usb, row.usbError);
        // No Bluetooth about: audio is refused only on USB.
        expect(modes().isValidMode_Audio("test"), row.mode != 4, row.mode == 4 ? 57 : 0);
    }
}

// The error texts of the refusals.
TEST_F(CommModeTest, InvalidModeErrors_Texts) {
    modes().setCommMode("test", 0);
    modes().isPassCommModeChecking_isAllowToSendCommand();
    modes().setCommMode("test", 4);
    modes().isValidMode_BTv4("test");
    modes().setCommMode("test", 3);
    modes().isValidMode_USB("test");
    scheduler->runUntilIdle();
    const std::vector<std::pair<long long, std::string>> expected{
        {58, "ErrorType_CommLinkUninitialized"},
        {57, "ErrorType_InvalidFunctionInUsbMode"},
        {73, "ErrorType_InvalidFunctionInBTMode"}};
    EXPECT_EQ(recorder->errors(), expected);
}

// An LE connect in progress refuses the audio link with 73.
TEST_F(CommModeTest, IsValidModeAudio_DuringLeConnect_73) {
    auto device = std::make_shared<platform::FakeBluetoothDevice>();
    device->setConnectResult(platform::FakeBluetoothDevice::ConnectResult::NoAnswer);
    environment->addDevice(device);
    scheduler->runFor(100ms);
    main->connectBTv4withUUID(Value(device->identifier()), 10);
    ASSERT_TRUE(trovix::EmvDevice3_BluetoothController::sharedController().isConnectingBTv4Device());
    takeErrors();
    EXPECT_FALSE(modes().isValidMode_Audio("startAudio"));
    EXPECT_EQ(takeErrors(), std::vector<long long>{73});
}

// Mode names; a value outside 0..4 has none.
TEST_F(CommModeTest, GetCommModeString_Values) {
    EXPECT_EQ(EmvDevice3_CommModeController::getCommModeString(0), "CommunicationMode_Unknown");
    EXPECT_EQ(EmvDevice3_CommModeController::getCommModeString(3), "CommunicationMode_BTv4");
    EXPECT_EQ(EmvDevice3_CommModeController::getCommModeString(4), "CommunicationMode_USB");
    EXPECT_EQ(EmvDevice3_CommModeController::getCommModeString(7), "");
}

}  // namespace
}  // namespace emvtest
