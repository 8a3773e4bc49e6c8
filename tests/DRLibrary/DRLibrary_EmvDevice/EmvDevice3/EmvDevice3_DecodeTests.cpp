#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include <set>

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;

class DecodeTest : public LinkedControllerFixture {
protected:
    void pending(const std::string& name) {
        tempData().updateOutCmdDictionary([&](Dictionary& d) { d.set("apiCommandName", name); });
    }
    static Dictionary message(const std::string& id, const Bytes& tlv = {}, bool equal = false, bool resend = false) {
        return Dictionary{{"apiCommandID", id},
                          {"apiCommandData", tlv},
                          {"isEqualToPreviousChannelData", equal},
                          {"isResendFromFw", resend}};
    }
    std::vector<std::string> hostIds() const {
        std::vector<std::string> out;
        for (const auto& c : reader->reader()->commands())
            out.push_back(SimulatedReaderCodec::payloadCommandId(c.channelData));
        return out;
    }
    std::string id(const char* name) const { return EmvDevice3_FormatProtocol::sharedInstance().commandID(name); }
};

}  // namespace

// Every reader name of the command table has its dispatch row, and every acknowledged name has a row.
TEST(DecodeTables, DispatchTable_CoversReaderNamesOfTheCommandTable) {
    std::set<std::string> dispatched;
    for (const auto& row : EmvDevice3_MainController::dispatchTable()) dispatched.insert(row.name);
    for (const auto& row : trovix::EmvDevice3_FormatProtocol::rows()) {
        const std::string name = row.name;
        if (name.rfind("Device", 0) != 0) continue;
        EXPECT_TRUE(dispatched.count(name)) << name;
    }
    EXPECT_EQ(EmvDevice3_MainController::automaticAckTable().size(), 37u);
    for (const auto& [received, ack] : EmvDevice3_MainController::automaticAckTable()) {
        EXPECT_TRUE(dispatched.count(received)) << received;
        EXPECT_TRUE(trovix::EmvDevice3_FormatProtocol::sharedInstance().containsCommandName(ack)) << ack;
    }
}

// The 37 automatic acknowledgements go out before any handling; none while Init waits for its result.
TEST_F(DecodeTest, DecodeTlvCommandFormat_AutomaticAcks_TableAndNoneWhileInitPending) {
    std::vector<std::string> expected;
    for (const auto& [received, ack] : EmvDevice3_MainController::automaticAckTable()) {
        SCOPED_TRACE(received);
        pending("HostCmd_GetKsn_0x8238");
        main->decodeTlvCommandFormat(message(id(received)));
        expected.push_back(id(ack));
        scheduler->runFor(50ms);
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    }
    EXPECT_EQ(hostIds(), expected);

    pending("HostCmd_Init_0x50");
    main->decodeTlvCommandFormat(message("0226"));
    scheduler->runFor(50ms);
    EXPECT_EQ(hostIds().size(), expected.size());
    EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "HostCmd_Init_0x50");  // Init went again
}

// An ID missing from the table gives error 61 with the ID at once; a missing ID names "UKN".
TEST_F(DecodeTest, DecodeTlvCommandFormat_UnknownId_Error61WithIdOrUkn) {
    pending("HostCmd_GetKsn_0x8238");
    main->decodeTlvCommandFormat(message("0999"));
    pending("HostCmd_GetKsn_0x8238");
    main->decodeTlvCommandFormat(Dictionary{});
    scheduler->runFor(10ms);
    const std::string text =
        "API receive unknown command, maybe API is too old to support new firmware command, please try to update API.";
    EXPECT_EQ(recorder->errors(), (Errors{{61, text + " (0999)"}, {61, text + " (UKN)"}}));
}

// A check-card result with DF822D yields only the decoded error, 0.12 s later; its resent duplicate is
// acknowledged again and not reported again.
TEST_F(DecodeTest, DecodeTlvCommandFormat_ErrorStatusAndDuplicate_OneDelayedErrorTwoAcks) {
    pending("HostCmd_CheckCardMode_0x8100");
    const Bytes data = tlv("DF822D", "05");
    const auto start = scheduler->now();
    reader->sendMessage("0102", 0x00, data);
    scheduler->runFor(300ms);
    reader->sendMessage("0102", 0x00, data, [] {
        SimulatedPayloadReader::MessageOptions o;
        o.resend = true;
        return o;
    }());
    scheduler->runFor(500ms);
    EXPECT_EQ(hostIds(), (std::vector<std::string>{"8103", "8103"}));
    const auto errors = recorder->named("PS_onError:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(recorder->errors(), (Errors{{50, "Error Code 5 - No Random Number"}}));
    EXPECT_TRUE(errors[0].onMainQueue);
    // Decoded about 40 ms in (the reader's reply delay and the link), delivered 0.12 s after.
    EXPECT_GE(channeltest::secondsSince(start, errors[0].at), 0.12);
    EXPECT_LE(channeltest::secondsSince(start, errors[0].at), 0.25);
    EXPECT_TRUE(recorder->named("PS_onReturnCheckCardResult:").empty());
}

// The error-status texts: the expected-length sentence, a full stop only where the text has none, the types.
TEST(DecodeTables, DecodeErrorStatus_Codes_TextsAndTypes) {
    struct Case {
        std::string value;
        std::optional<std::string> info;
        long long type;
        std::string message;
    };
    const std::vector<Case> cases{
        {"05", "1004", 50,
         "Error Code 5 - No Random Number. (Expected key length is 16 byte. Expected KCV length is 4 byte.)"},
        {"46", "1004", 50,
         "Error Code 70 - LED Control Duration not match the flashing ON-OFF Interval. (Expected key length is 16 "
         "byte. Expected KCV length is 4 byte.)"},
        {"49", std::nullopt, 74, "Error Code 73 - Invalid function in current connection mode"},
        {"4A", "10", 65, "Error Code 74 - Cannot start a new transaction within 30s of the last transaction."},
        {"4B", std::nullopt, 61, "Error Code 75 - Unknown error"},
        {"00", std::nullopt, 61, "Error Code 0 - Unknown error"},
        {"52", std::nullopt, 61, "Error Code 82 - Unknown error"},
        {"ZZ", "XYZW", 61, "Error Code 0 - Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Dictionary d = EmvDevice3_MainController::decodeErrorStatus_DF822D(c.value, c.info);
        EXPECT_EQ(d.signedInteger("errorType").valueOr(0), c.type);
        EXPECT_EQ(d.textOr("errorMessage"), c.message);
    }
}

// An encrypt-PIN result with DF822D goes to its own handler: no generic error, its own result.
TEST_F(DecodeTest, DecodeTlvCommandFormat_EncryptPinWithErrorStatus_NoGenericError) {
    pending("HostCmd_EncryptPin_0x8236");
    main->decodeTlvCommandFormat(message("0237", tlv("DF822D", "05")));
    scheduler->runFor(300ms);
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"PS_onReturnEncryptPinResult:"});
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}

// While stop-NFC waits for its acknowledgement, another message resends it at once; the NFC detect result is
// acknowledged; the acknowledgement clears the wait.
TEST_F(DecodeTest, DecodeTlvCommandFormat_StopNfcWaiting_OtherMessageResends) {
    reader->reader()->onCommand("*").noAck();
    ASSERT_TRUE(request("HostCmd_NFC_New_stopNfcDetection_0x8262"));
    tempData().setIsWaitingStopNfcDetectionAck(true);
    scheduler->runFor(50ms);
    main->decodeTlvCommandFormat(message("0226"));
    scheduler->runFor(50ms);
    EXPECT_EQ(hostIds(), (std::vector<std::string>{"8262", "8262"}));
    EXPECT_EQ(reader->reader()->commands().back().status & 0x40, 0x40);
    main->decodeTlvCommandFormat(message("0263"));
    EXPECT_FALSE(tempData().isWaitingStopNfcDetectionAck());
}

// A message past the guards stops the wait and sets Idle before its handler; the old power-down notice does not.
TEST_F(DecodeTest, DecodeTlvCommandFormat_PastGuards_IdleExceptOldPowerDown) {
    pending("HostCmd_GetDeviceInfo_0x8000");
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    main->decodeTlvCommandFormat(message("0010"));
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_WaitingForResponse);
    main->decodeTlvCommandFormat(message("0001"));
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_EQ(tempData().currReceivedCmdName(), "DeviceResult_GetDeviceInfo_0x0001");
}

// A settings answer ("0271") that no pending command names is logged and dropped: no error, no Idle.
TEST_F(DecodeTest, DecodeTlvCommandFormat_UnmatchedSharedId_Dropped) {
    pending("HostCmd_GetKsn_0x8238");
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    main->decodeTlvCommandFormat(message("0271"));
    scheduler->runFor(300ms);
    EXPECT_TRUE(recorder->delivered.empty());
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_WaitingForResponse);
    pending("HostCmd_ReadWiFiSetting_0x8270");
    main->decodeTlvCommandFormat(message("0271"));
    EXPECT_EQ(tempData().currReceivedCmdName(), "DeviceResult_ReadWiFiSetting_0x0271");
}

// Before the reader is identified only the Init result passes; with Init pending, Init goes again.
TEST_F(DecodeTest, DecodeTlvCommandFormat_UnknownProduct_InitResentOrIgnored) {
    tempData().clearCurrDeviceInfoDictionary();
    pending("HostCmd_GetKsn_0x8238");
    main->decodeTlvCommandFormat(message("0226"));
    scheduler->runFor(100ms);
    EXPECT_TRUE(reader->received().empty());
    pending("HostCmd_Init_0x50");
    main->decodeTlvCommandFormat(message("0226"));
    scheduler->runFor(100ms);
    ASSERT_EQ(reader->received().size(), 1u);
    EXPECT_EQ(reader->received()[0].channelData[0], 0x50);
}

// A firmware debug message is reported even as a resent duplicate, 0.12 s later, its text decoded.
TEST_F(DecodeTest, DecodeTlvCommandFormat_FirmwareDebugDuplicate_StillReported) {
    pending("HostCmd_GetKsn_0x8238");
    main->decodeTlvCommandFormat(message("012C", tlv("DF8369", "48656C6C6F"), true, true));
    scheduler->runFor(300ms);
    const auto debug = recorder->named("PS_onReturnFirmwareDebugMessage:");
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].record.textOr(kEmvDevice3_Wrapper_StringData1), "Hello");
    EXPECT_EQ(hostIds(), (std::vector<std::string>{"8009"}));
}

// TLV data cut off inside a tag, a length or a value is read as far as the parser goes: no crash, no read past
// the end, the message still acknowledged.
TEST_F(DecodeTest, DecodeTlvCommandFormat_CutOffTlv_NoCrash) {
    for (const char* data : {"DF", "DF822D", "DF822D05", "DF822D8105", "DF822D820100", "9F02FF01"}) {
        SCOPED_TRACE(data);
        pending("HostCmd_CheckCardMode_0x8100");
        main->decodeTlvCommandFormat(message("0102", bytesFromHex(data)));
        scheduler->runFor(200ms);
    }
    EXPECT_EQ(hostIds().size(), 6u);
}
