#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using SendTest = LinkedControllerFixture;

constexpr const char* kBlockSizeKey = "kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize";

// The C11 frames with channel data the reader took, after `from`.
std::vector<SimulatedReaderCodec::C11> commandFrames(const SimulatedPayloadReader& reader) {
    return reader.reader()->commands();
}

bool tookInit(const SimulatedPayloadReader& reader) {
    for (const auto& f : reader.reader()->frames())
        if (f.kind == simulators::SimulatedReader::Frame::Kind::Stuffed && f.unstuffed &&
            hexFromBytes(*f.unstuffed).find("1003E8") != std::string::npos && (*f.unstuffed)[0] == 0x50)
            return true;
    return false;
}

}  // namespace

// A command without data is the 6-byte unit 80 00 00 00 00 97, in the clear; the controller then waits.
TEST_F(SendTest, Request_GetDeviceInfoWithoutData_ReachesReaderAsSixBytes) {
    reader->reader()->onCommand("8000").noAck();  // a channel ACK would set Idle
    ASSERT_TRUE(request("HostCmd_GetDeviceInfo_0x8000"));
    scheduler->runFor(100ms);
    const auto received = reader->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(hexFromBytes(received[0].payload), "800000000097");
    EXPECT_FALSE(received[0].enciphered);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_WaitingForResponse);
    EXPECT_EQ(tempData().commandHistoryArray_Sent().size(), 1u);
}

// A unit exactly the block size goes whole; one byte more goes as block 0 and a block 1 of one byte.
TEST_F(SendTest, Request_UnitAroundBlockSize_WholeOrTwoBlocks) {
    tempData().setCurrDeviceInfoDictionaryWithKey(kBlockSizeKey, 25);  // blocks of 20
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238", Bytes(14, 0xD1)));
    scheduler->runFor(100ms);
    auto frames = commandFrames(*reader);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].block, 0x00);
    EXPECT_EQ(frames[0].channelData.size(), 20u);

    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238", Bytes(15, 0xD2)));
    scheduler->runFor(100ms);
    EXPECT_EQ(tempData().outCmdDictionary().signedInteger("maxBlockIndex").valueOr(0), 1);
    main->generateCommandBlockWithBlockIndex(1);  // as the frame intake does on the reader's ACK of block 0
    main->generateCommandBlockWithBlockIndex(2);  // past the end: nothing
    scheduler->runFor(100ms);
    frames = commandFrames(*reader);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].block, 0x10);
    EXPECT_EQ(frames[1].channelData.size(), 20u);
    EXPECT_EQ(frames[2].block, 0x11);
    EXPECT_EQ(frames[2].channelData.size(), 1u);
    const auto received = reader->received();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_TRUE(received[1].parsed);
    EXPECT_TRUE(received[1].parsed->crcOk);
    EXPECT_EQ(received[1].parsed->data, Bytes(15, 0xD2));
}

// Before the reader announces a block size, Bluetooth splits at 213 bytes; audio and USB never split.
TEST_F(SendTest, GenerateCommandBlock_NoBlockSize_OnlyBluetoothSplits) {
    const Bytes data(250, 0xA5);
    struct Case {
        int mode;
        int announced;  // 0: none
        int blockSize;
        long long maxBlockIndex;
    };
    // An announced frame size of 5 would leave blocks of 0 bytes: it counts as none.
    for (const Case& c : std::vector<Case>{{3, 0, 213, 1}, {2, 0, 213, 1}, {1, 0, -5, 0}, {4, 0, -5, 0}, {3, 5, 213, 1}}) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.announced));
        EmvDevice3_CommModeController::sharedController().setCommMode("test", c.mode);
        if (c.announced) tempData().setCurrDeviceInfoDictionaryWithKey(kBlockSizeKey, c.announced);
        EXPECT_EQ(main->getCommCmdBlockSizeFromInitResult(), c.blockSize);
        main->clearTempCommandDataAndDictionary();
        tempData().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("apiCommandName", "HostCmd_GetKsn_0x8238");
            d.set("apiCommandID", "8238");
            d.set("apiCommandData", data);
        });
        main->generateCommandBlock();
        EXPECT_EQ(tempData().outCmdDictionary().signedInteger("maxBlockIndex").valueOr(-1), c.maxBlockIndex);
        scheduler->runFor(50ms);
    }
    const auto frames = commandFrames(*reader);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].channelData.size(), 213u);
}

// A request while another waits gets 57 and leaves the pending one; the print-data command passes.
TEST_F(SendTest, Request_WhileWaiting_IllegalStateAndPendingGoesOn) {
    reader->reader()->onCommand("8000").noAck();  // a channel ACK would set Idle
    ASSERT_TRUE(request("HostCmd_GetDeviceInfo_0x8000"));
    scheduler->runFor(100ms);
    EXPECT_FALSE(request("HostCmd_GetKsn_0x8238"));
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->errors(), (Errors{{57, "ErrorType_IllegalStateException"}}));
    EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "HostCmd_GetDeviceInfo_0x8000");
    EXPECT_EQ(reader->received().size(), 1u);
    EXPECT_TRUE(main->isAllowToSendCommand("HostCmd_SendPrintData_0x8116", "test", std::nullopt));
}

// The gate refuses in its order: link mode, start-up under way, link state, then the command table.
TEST_F(SendTest, IsAllowToSendCommand_Refusals_InGateOrder) {
    auto& modes = EmvDevice3_CommModeController::sharedController();
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::string name;
        Errors errors;
    };
    const std::vector<Case> cases{
        {"unknown link mode", [&] { modes.setCommMode("test", 0); }, "NoSuchCommand",
         {{58, "ErrorType_CommLinkUninitialized"}}},
        {"start-up command pending",
         [&] {
             tempData().updateOutCmdDictionary(
                 [](Dictionary& d) { d.set("apiCommandName", "kCmdSet_BluetoothStartUp_0x55"); });
             main->updateControllerState("test", 0);
         },
         "NoSuchCommand",
         {{58, "ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed."}}},
        {"link not initialised", [&] { main->updateControllerState("test", 0); }, "NoSuchCommand",
         {{58, "ErrorType_CommLinkUninitialized"}}},
        {"waiting", [&] { main->updateControllerState("test", 2); }, "NoSuchCommand",
         {{57, "ErrorType_IllegalStateException"}}},
        {"unknown name", [] {}, "NoSuchCommand", {{59, "ErrorType_CommError: Err_URCID_1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modes.setCommMode("test", 3);
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        main->clearTempCommandDataAndDictionary();
        recorder->delivered.clear();
        c.setUp();
        EXPECT_FALSE(main->isAllowToSendCommand(c.name, "test", std::nullopt));
        scheduler->runUntilIdle();
        EXPECT_EQ(recorder->errors(), c.errors);
    }
    EXPECT_TRUE(reader->received().empty());
}

// Before the reader is identified a request is kept for later and Init goes out instead.
TEST_F(SendTest, IsAllowToSendCommand_UnknownProduct_DefersAndSendsInit) {
    tempData().clearCurrDeviceInfoDictionary();
    EXPECT_FALSE(main->isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn_Internal:", Dictionary{{"keyIndex", 1}}));
    scheduler->runFor(100ms);
    EXPECT_EQ(tempData().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_CmdNameAfterInitCmd"),
              Value("HostCmd_GetKsn_0x8238"));
    EXPECT_EQ(tempData().getCurrDeviceInfoDictionaryWithKey(kEmvDevice3_Wrapper_FunctionName),
              Value("getKsn_Internal:"));
    EXPECT_EQ(tempData().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_CmdDataDictAfterInitCmd"),
              Value(Dictionary{{"keyIndex", 1}}));
    EXPECT_TRUE(tookInit(*reader));
    EXPECT_TRUE(commandFrames(*reader).empty());
    EXPECT_TRUE(recorder->errors().empty());
}

// With no send left the command ends with 59 carrying the NACK text, "(RS)" without one, nothing for 802A.
TEST_F(SendTest, SendCommandWithIsResendFlag_NoSendLeft_DeviceNoRespond) {
    struct Case {
        const char* name;
        const char* nack;
        Errors errors;
    };
    const std::vector<Case> cases{
        {"HostCmd_GetKsn_0x8238", "NACK-6", {{59, "ErrorType_CommError - DeviceNoRespond (NACK-6)"}}},
        {"HostCmd_GetKsn_0x8238", "", {{59, "ErrorType_CommError - DeviceNoRespond (RS)"}}},
        {"HostCmd_ForceDisconnectBT_0x802A", "NACK-6", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.nack);
        recorder->delivered.clear();
        main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
        tempData().updateOutCmdDictionary([&](Dictionary& d) { d.set("apiCommandName", c.name); });
        tempData().setTotalRemainingSendCount(1);
        main->sendCommandWithIsResendFlag(true, true, true, c.nack);
        scheduler->runFor(50ms);
        EXPECT_EQ(recorder->errors(), c.errors);
        if (!c.errors.empty()) {
            EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
        }
    }
    EXPECT_TRUE(reader->received().empty());
}

// With a session token every command is enciphered under it; Init and the start-up command go in the clear.
TEST_F(SendTest, Request_DuringSession_OnlyInitAndStartUpInClear) {
    const Bytes token = bytesFromHex("13579BDF2468ACE0");
    session().setCurrentSessionToken(hexFromBytes(token), "test");
    reader->setSessionToken(token);
    std::vector<std::string> debugLines;
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { debugLines.push_back(line); });
    ASSERT_TRUE(request("HostCmd_GetDeviceInfo_0x8000", bytesFromHex("DF0A00")));
    scheduler->runFor(100ms);
    EmvDevice3_MainController::setDebugHook({});
    // The debug hook hears names and block indexes, never the token or the command's bytes.
    EXPECT_FALSE(debugLines.empty());
    for (const auto& line : debugLines) {
        EXPECT_EQ(line.find(hexFromBytes(token)), std::string::npos) << line;
        EXPECT_EQ(line.find("DF0A00"), std::string::npos) << line;
    }
    auto received = reader->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].enciphered);
    EXPECT_TRUE(received[0].decipheredOk);
    ASSERT_TRUE(received[0].parsed);
    EXPECT_EQ(received[0].parsed->commandId, "8000");
    EXPECT_TRUE(received[0].parsed->crcOk);
    EXPECT_EQ(received[0].parsed->data, bytesFromHex("DF0A00"));

    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    main->init0x50(true, "test");
    scheduler->runFor(100ms);
    EXPECT_TRUE(tookInit(*reader));

    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    const std::size_t before = reader->reader()->frames().size();
    ASSERT_TRUE(request("kCmdSet_BluetoothStartUp_0x55", bytesFromHex(SimulatedReaderCodec::kStartUpCommandHex)));
    scheduler->runFor(100ms);
    // (The reader's start-up answer then brings Init, in the clear as well.)
    const auto frames = reader->reader()->frames();
    ASSERT_GT(frames.size(), before);
    EXPECT_EQ(frames[before].kind, simulators::SimulatedReader::Frame::Kind::StartUp);
}
