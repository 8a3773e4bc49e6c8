#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using Ack = SimulatedPayloadReader::HostAcknowledgement;
using Options = SimulatedPayloadReader::MessageOptions;

Options blocks(std::size_t size, std::vector<int> order = {}) {
    Options o;
    o.blockSize = size;
    o.blockOrder = std::move(order);
    return o;
}
Options badChannelCrc() {
    Options o;
    o.badChannelCrc = true;
    return o;
}

class ReceiveTest : public LinkedControllerFixture {
protected:
    // The reader takes the next `n` commands without a channel ACK, so that
    // the test gives the ACKs and NACKs itself.
    void withholdAcks(int n = 12) {
        for (int k = 0; k < n; ++k) reader->reader()->onCommand("*").noAck();
    }
    int count(const std::string& id) const {
        int n = 0;
        for (const auto& r : reader->reader()->commands())
            n += SimulatedReaderCodec::payloadCommandId(r.channelData) == id;
        return n;
    }
    int initCount() const {
        int n = 0;
        for (const auto& r : reader->received()) n += !r.parsed && !r.channelData.empty() && r.channelData[0] == 0x50;
        return n;
    }
    void pending(const std::string& name, const std::string& deviceInfoType = "") {
        tempData().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("apiCommandName", name);
            d.set("apiCommandID", trovix::EmvDevice3_FormatProtocol::sharedInstance().commandID(name));
            d.set("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", deviceInfoType);
        });
    }
    // A transaction result of three blocks (10 bytes each), acknowledged with 8227 once decoded.
    const Bytes resultTlv = SimulatedPayloadCodec::tlv("9F02", Bytes(20, 0x11));
};

}  // namespace

// Blocks 0, 1, 1, 2 are acknowledged four times (the repeat as a duplicate) and the message is decoded once.
TEST_F(ReceiveTest, OnDataReceived_BlocksWithRepeat_FourAcksOneDecode) {
    reader->sendMessage("0226", 0x00, resultTlv, blocks(10, {0, 1, 1, 2}));
    scheduler->runFor(500ms);
    EXPECT_EQ(reader->hostAcknowledgements(), (std::vector<Ack>{{0, 0, 2}, {0, 1, 2}, {0, 1, 2}, {0, 2, 2}}));
    EXPECT_EQ(count("8227"), 1);
    EXPECT_EQ(tempData().allReceivedDataDict().signedInteger("currMaxReceivedIndex").valueOr(0), -1);
}

// Blocks 0, 2 give a NACK 6 naming block 1; nothing is decoded until blocks 1 and 2 come.
TEST_F(ReceiveTest, OnDataReceived_BlockSkipped_NackSixThenDecodedWhenComplete) {
    reader->sendMessage("0226", 0x00, resultTlv, blocks(10, {0, 2}));
    scheduler->runFor(300ms);
    EXPECT_EQ(reader->hostAcknowledgements(), (std::vector<Ack>{{0, 0, 2}, {6, 1, 2}}));
    EXPECT_EQ(count("8227"), 0);
    reader->sendMessage("0226", 0x00, resultTlv, blocks(10, {1, 2}));
    scheduler->runFor(300ms);
    EXPECT_EQ(count("8227"), 1);
}

// A block that never comes is asked for with a NACK 6 every 2.0 s, four times, and the wait then ends.
TEST_F(ReceiveTest, OnDataReceived_BlockNeverSent_NackEveryPeriodThenGivesUp) {
    reader->sendMessage("0226", 0x00, resultTlv, blocks(10, {0}));
    scheduler->runFor(12s);
    const auto acks = reader->hostAcknowledgements();
    ASSERT_GE(acks.size(), 4u);
    EXPECT_EQ(acks[0], (Ack{0, 0, 2}));
    for (std::size_t k = 1; k < acks.size(); ++k) EXPECT_EQ(acks[k].channelStatus, 6) << k;
    EXPECT_EQ(count("8227"), 0);
}

// The reader's ACK of block 0 of a three-block host command sends block 1; after the ACK of block 2 the command
// still waits for its answer.
TEST_F(ReceiveTest, OnDataReceived_AckOfHostBlocks_NextBlockThenWaitsForAnswer) {
    withholdAcks();
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 25);
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238", Bytes(45, 0xD3)));
    scheduler->runFor(100ms);
    ASSERT_EQ(tempData().outCmdDictionary().signedInteger("maxBlockIndex").valueOr(0), 2);
    EXPECT_EQ(reader->reader()->commands().size(), 1u);
    reader->sendChannelStatus(0, 0, 2);
    scheduler->runFor(100ms);
    EXPECT_EQ(reader->reader()->commands().size(), 2u);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_WaitingForResponse);
    reader->sendChannelStatus(0, 1, 2);
    scheduler->runFor(100ms);
    reader->sendChannelStatus(0, 2, 2);
    scheduler->runFor(100ms);
    EXPECT_EQ(reader->reader()->commands().size(), 3u);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_WaitingForResponse);
    ASSERT_EQ(reader->received().size(), 1u);
    EXPECT_EQ(reader->received()[0].parsed->data, Bytes(45, 0xD3));
}

// A frame with a bad channel CRC is NACKed with status 1, except while Init is pending: then nothing at all.
TEST_F(ReceiveTest, OnDataReceived_ChannelCrcError_NackOneUnlessInitPending) {
    reader->sendMessage("0226", 0x00, resultTlv, badChannelCrc());
    scheduler->runFor(200ms);
    EXPECT_EQ(reader->hostAcknowledgements(), (std::vector<Ack>{{1, 0, 0}}));

    pending("HostCmd_Init_0x50");
    reader->sendMessage("0226", 0x00, resultTlv, badChannelCrc());
    scheduler->runFor(200ms);
    EXPECT_EQ(reader->hostAcknowledgements().size(), 1u);
    EXPECT_TRUE(recorder->delivered.empty());
}

// Data that arrives while the forced disconnect is pending drops the Bluetooth LE link undecoded.
TEST_F(ReceiveTest, OnDataReceived_WhileForceDisconnectPending_LinkDroppedUndecoded) {
    pending("HostCmd_ForceDisconnectBT_0x802A");
    reader->sendMessage("0226", 0x00, resultTlv);
    scheduler->runFor(500ms);
    EXPECT_FALSE(reader->reader()->isConnected());
    EXPECT_EQ(count("8227"), 0);
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
}

// The first block of a large EMV data message starting with DF3C gives one batch-data notice until start-EMV
// clears the one-time record.
TEST_F(ReceiveTest, OnDataReceived_LargeEmvDataDF3C_OneBatchNoticePerStartEmv) {
    const Bytes tlv = SimulatedPayloadCodec::tlv("DF3C", Bytes(30, 0x22));
    reader->sendMessage("0248", 0x00, tlv, blocks(12));
    scheduler->runFor(500ms);
    reader->sendMessage("0248", 0x00, tlv, blocks(12));
    scheduler->runFor(500ms);
    EXPECT_EQ(recorder->named("PS_onBatchDataDetected:").size(), 1u);
    EXPECT_EQ(count("8249"), 2);
    tempData().setOneTimeCallbackDict({});  // as the start-EMV command does
    reader->sendMessage("0248", 0x00, tlv, blocks(12));
    scheduler->runFor(500ms);
    EXPECT_EQ(recorder->named("PS_onBatchDataDetected:").size(), 2u);
    EXPECT_TRUE(recorder->named("PS_onOnlineProcessDataDetected:").empty());
}

// NACK handling, row by row: LengthError resends (start-EMV's own count: the fifth in a row gives up with N5);
// an ACK between restarts the count; on the default count the fourth in a row has no send left.
TEST_F(ReceiveTest, OnDataReceived_LengthErrorNacks_ResendsThenGivesUp) {
    withholdAcks();
    ASSERT_TRUE(request("HostCmd_StartEmv_0x8200"));
    scheduler->runFor(100ms);
    for (int k = 0; k < 3; ++k) {
        reader->sendChannelStatus(2);
        scheduler->runFor(100ms);
    }
    reader->sendChannelStatus(0);  // an ACK between
    scheduler->runFor(100ms);
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    for (int k = 0; k < 4; ++k) {
        reader->sendChannelStatus(2);
        scheduler->runFor(100ms);
    }
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(count("8200"), 8);  // the first send and seven resends
    reader->sendChannelStatus(2);
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (ERROR N5-2)"}}));
    EXPECT_EQ(count("8200"), 8);
    const auto frames = reader->reader()->commands();
    EXPECT_EQ(frames.back().status & 0x40, 0x40);  // resends carry the resend flag
}

// On the default count of 4 the fourth LengthError NACK in a row finds no send left.
TEST_F(ReceiveTest, OnDataReceived_LengthErrorNacksDefaultCount_FourthGivesNackText) {
    withholdAcks();
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238"));
    scheduler->runFor(100ms);
    for (int k = 0; k < 4; ++k) {
        reader->sendChannelStatus(2);
        scheduler->runFor(100ms);
    }
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (NACK-2)"}}));
    EXPECT_EQ(count("8238"), 4);
}

// NACK statuses that end the command: 3 a session error 0.12 s later, 7 a channel error and its status report;
// 1 counts the CRC errors and resends; 6 resends the named block; 8 and above nothing.
TEST_F(ReceiveTest, OnDataReceived_NackStatuses_TheirOutcomes) {
    withholdAcks(20);
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238"));
    scheduler->runFor(100ms);
    reader->sendChannelStatus(1);
    scheduler->runFor(100ms);
    EXPECT_EQ(count("8238"), 2);
    EXPECT_EQ(tempData()
                  .getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CrcErrorCounter")
                  ->toSigned()
                  .value_or(0),
              1);

    const auto beforeE01 = scheduler->now();
    reader->sendChannelStatus(3);
    scheduler->runFor(500ms);
    const auto session = recorder->named("PS_onSessionError:");
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0].record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 248);
    EXPECT_EQ(session[0].record.textOr(kEmvDevice3_Wrapper_StringData1), "Invalid session (E01).");
    EXPECT_GE(channeltest::secondsSince(beforeE01, session[0].at), 0.12);
    EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "");

    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    ASSERT_TRUE(request("HostCmd_GetKsn_0x8238"));
    scheduler->runFor(100ms);
    reader->sendChannelStatus(7);
    scheduler->runFor(500ms);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - Communication channel error (7)."}}));
    const auto status = recorder->named("PS_onReturnChannelStatus:");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(0), 7);
    EXPECT_EQ(tempData().continuousNackCounter(), 0);
}

// A message whose payload CRC is wrong sets Idle and reports the check's error.
TEST_F(ReceiveTest, OnDataReceived_PayloadCrcWrong_IdleAndCommError) {
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    Bytes payload = SimulatedReaderCodec::payloadCommand("0226", resultTlv, 0x00);
    payload.back() ^= 0x5A;
    reader->reader()->sendFrame(payload);
    scheduler->runFor(300ms);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - ApiCmdValidationError_Crc"}}));
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_EQ(count("8227"), 0);
}

// Five answers to Init that are no payload command, while the product is unknown: Init four more times, then a
// reset and the unknown-format error.
TEST_F(ReceiveTest, OnDataReceived_FiveBadInitAnswers_ResetAndUnknownFormat) {
    tempData().clearCurrDeviceInfoDictionary();
    main->init0x50(false, "test");
    scheduler->runFor(100ms);
    Bytes junk = SimulatedReaderCodec::payloadCommand("5001", {}, 0x00);
    junk.back() ^= 0x01;
    for (int k = 0; k < 5; ++k) {
        reader->reader()->sendFrame(junk);
        scheduler->runFor(100ms);
    }
    EXPECT_EQ(initCount(), 5);
    EXPECT_EQ(recorder->errors(),
              (Errors{{59, "ErrorType_CommError - DeviceNoRespond (Unknown command format)"}}));
    EXPECT_EQ(tempData().receivedInvalidCommandCounter(), 0);
}

// No answer, by the pending command: check-card gives "no card", force-disconnect nothing, device information
// error 59 with the device information cleared, a presence check "not here".
TEST_F(ReceiveTest, HandleOutCmdTimeout_ByPendingCommand_Outcome) {
    pending("HostCmd_CheckCardMode_0x8100");
    main->handleOutCmdTimeout();
    scheduler->runFor(100ms);
    auto card = recorder->named("PS_onReturnCheckCardResult:");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0].record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 38);
    EXPECT_TRUE(card[0].record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({{"x", 1}}).empty());

    knownProduct();
    pending("HostCmd_ForceDisconnectBT_0x802A");
    main->handleOutCmdTimeout();
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->delivered.size(), 1u);

    knownProduct();
    pending("HostCmd_GetDeviceInfo_0x8000");
    main->handleOutCmdTimeout();
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (8000)"}}));
    EXPECT_TRUE(main->isUnknownProduct());

    pending("HostCmd_GetDeviceInfo_0x8000", "isDeviceHere");
    main->handleOutCmdTimeout();
    scheduler->runFor(100ms);
    const auto here = recorder->named("PS_onReturnDeviceHere:");
    ASSERT_EQ(here.size(), 1u);
    EXPECT_FALSE(here[0].record.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
    EXPECT_EQ(recorder->errors().size(), 1u);
}

// The reader's start-up answer marks the wait for the Init result and sends Init.
TEST_F(ReceiveTest, OnDataReceived_StartUpAnswer_InitSentAndFlagSet) {
    main->onDataReceived(Dictionary{{"SwitchAPI_isBT0x66StartUpResponse", true}});
    scheduler->runFor(100ms);
    EXPECT_EQ(initCount(), 1);
    EXPECT_TRUE(main->getInit0x50Or0x5001Flag("kEmvDevice3_AfterRec0x66AndSent0x50_Waiting0x51or0x5001", "test")
                    .value_or(false));
    EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "HostCmd_Init_0x50");
}

// A legacy frame answering Init after the start-up answer switches to the ZodeRer protocol and, with its
// start-up bytes, reports the Bluetooth LE connection; outside Init, Bluetooth LE switches too, audio ignores it.
TEST_F(ReceiveTest, OnDataReceived_OldFirmwareCommand_SwitchesToLegacyProtocol) {
    tempData().clearCurrDeviceInfoDictionary();
    // Connected through the auto-select requests: the generic report.
    trovix::EmvDevice3_BluetoothController::sharedController().setIsUsingBTAutoSelectMode(true);
    main->onDataReceived(Dictionary{{"SwitchAPI_isBT0x66StartUpResponse", true}});
    scheduler->runFor(100ms);
    main->onDataReceived(Dictionary{{"SwitchAPI_isReceivedOldFirmwareCommand", true},
                                    {"SwitchAPI_OldCommandData", bytesFromHex("02AAF150F103")}});
    scheduler->runFor(100ms);
    EXPECT_EQ(tempData().currApiCore(), "ZodeRer0");
    EXPECT_EQ(main->getApiCoreFormat(), 3);
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"PS_onBTConnected:"}));
    EXPECT_FALSE(main->getInit0x50Or0x5001Flag("kEmvDevice3_AfterRec0x66AndSent0x50_Waiting0x51or0x5001", "test"));

    tempData().clearCurrDeviceInfoDictionary();
    tempData().setCurrApiCore("EmvDevice");
    pending("");
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 1);
    main->onDataReceived(Dictionary{{"SwitchAPI_isReceivedOldFirmwareCommand", true}});
    EXPECT_TRUE(main->isUnknownProduct());  // audio without Init pending: ignored
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
    main->onDataReceived(Dictionary{{"SwitchAPI_isReceivedOldFirmwareCommand", true}});
    EXPECT_EQ(main->getApiCoreFormat(), 3);
    // Audio with Init pending: the ZodIdiza protocol.
    tempData().clearCurrDeviceInfoDictionary();
    pending("HostCmd_Init_0x50");
    EmvDevice3_CommModeController::sharedController().setCommMode("test", 1);
    main->onDataReceived(Dictionary{{"SwitchAPI_isReceivedOldFirmwareCommand", true}});
    EXPECT_EQ(main->getApiCoreFormat(), 1);
    EXPECT_EQ(tempData().currApiCore(), "ZodIdiza0");
}
