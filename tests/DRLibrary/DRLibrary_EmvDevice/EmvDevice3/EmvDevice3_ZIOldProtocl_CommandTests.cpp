// The ZodIdiza0 legacy controller's host commands, EMV starts and amounts:
// each forwarded request, as the protocol controller hands it over, fills
// the command slot with its exact legacy payload; bad arguments are refused
// with their texts and send nothing.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"
#include "Platform/App/DeviceInfo.h"

#include <functional>

namespace oldtest {
namespace {

using trovix::EmvDevice3_OldProtocl_LegacyControllers;

// Each test hands an operation name and an input to the legacy controller switch, then reads back
// what the ZodIdiza0 side left in the shared CmdTempData instance. That instance holds the command
// slot, the amount dictionary and the remembered timeouts, so one request can change what the next
// one sees. To tell a refusal from a send, a test first plants a recognisable command in the slot,
// and a request that sends nothing must leave it there. The slot is compared before the test
// scheduler runs on, since running it lets the command go out, be resent and time out.
trovix::EmvDevice3_ZIOldProtocl_CmdTempData& ziData() { return trovix::EmvDevice3_ZIOldProtocl_CmdTempData::sharedInstance(); }

constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;
// A real command name, because the slot's ID follows from the name: only the name and bytes are
// planted, yet the ID reads back as 28. The planted payload 77 differs from the 10 that a genuine
// power-off carries on this phone, so the two cannot be mistaken for each other.
constexpr const char* kSentinel = "kCmdSet_PowerOffIcc_0x28";
const std::string kTime = "240131235959";
// Each pair of decimal digits becomes one binary byte: 24 is 18, 01 is 01, 31 is 1F, 23 is 17 and
// 59 is 3B. The batch entries differ, as their 14-digit time goes out with its digits unchanged,
// as seven bytes.
const std::string kTimeBytes = "18011F173B3B";

Dictionary amount(const std::string& value, int type, const std::string& currency = "840") {
    return Dictionary{{"amount", value}, {"transactionType", type}, {"currencyCode", currency}};
}

class ZodIdiza0CommandTest : public OldProtocolFixture {
protected:
    // Binding to an older phone is what makes the expected payloads open with volume byte 10. A
    // test that needs the 00 of a newer phone has to change the device model itself.
    void SetUp() override {
        OldProtocolFixture::SetUp();
        bindZodIdizaOnOlderPhone();
    }
    // Goes through the shared switch rather than calling the controller directly, so the mapping
    // from operation name to command is tested too. The result matters for setAmount:, where true
    // means sent or kept and false means refused; the command tables judge by the slot instead.
    bool perform(const std::string& operation, const Value& input = Value()) {
        return EmvDevice3_OldProtocl_LegacyControllers::sharedInstance()->perform(1, operation, input);
    }
    // The command slot as "name ID payload".
    std::string slot() const {
        // Room for two hex digits and the terminator, with one character to spare. An empty
        // payload leaves a trailing space in the text, which the empty online result in the table
        // expects.
        char id[4];
        std::snprintf(id, sizeof id, "%02X", ziData().currCmdID());
        return ziData().currCmdName() + " " + id + " " + platform::hexFromBytes(ziData().currCmdData());
    }
    // A command in flight that a refused request must leave as it is.
    void putSentinel() {
        zi->setCommandInFlight(kSentinel, Bytes{0x77});
        // Waiting is set so that a refusal which resets the state to Idle can be told from one
        // that returns before touching it.
        main->updateControllerState("test", kWaiting);
    }
    std::string sentinel() const { return std::string(kSentinel) + " 28 77"; }
};

// Each forwarded operation fills the slot with its name, ID and payload; V is the volume byte 10.
TEST_F(ZodIdiza0CommandTest, Commands_Table_NameIdAndPayload) {
    // One request and the slot text it must produce. The hook runs after the sentinel is planted
    // and before the request, for operations that depend on earlier reader data: selecting
    // application 0 needs a list count above zero.
    struct Case {
        const char* operation;
        Value input;
        std::string slot;
        std::function<void()> before = [] {};
    };
    const Dictionary batch{{"k1", platform::Array{Value("1"), Value("20240131235959"), Value("0102030405")}}};
    // Numbers are big-endian. A card check without a timeout sends 60 s as 003C, then two zero
    // lengths; with 30 s, order ID A1B2 and a five-byte random number it sends 001E, 02 A1B2, 05
    // 0102030405. In the PIN request the second 10 is hex for the 16 PAN digits, which are
    // zero-filled to ten bytes, and 04 counts the PIN digits, zero-filled to six bytes. The batch
    // length 0000000D is 13: one index byte, seven time bytes and five APDU bytes. For yes/no
    // answers, true is sent as 00 and false as 01.
    const std::vector<Case> cases = {
        {"getDeviceInfo", Value(), "kCmdSet_GetDeviceInfo_0x08 08 10"},
        {"getKsn", Value(), "kCmdSet_getKsn_0x2A 2A 10"},
        {"checkCard:", Value(Dictionary{}), "kCmdSet_CheckCardStatus_0x7A 7A 10003C0000"},
        {"checkCard:", Value(Dictionary{{"checkCardTimeout", 65535}}), "kCmdSet_CheckCardStatus_0x7A 7A 10FFFF0000"},
        {"checkCard:", Value(Dictionary{{"checkCardTimeout", 30}, {"orderID", "A1B2"}, {"randomNumber", "0102030405"}}),
         "kCmdSet_CheckCardStatus_0x7A 7A 10001E02A1B2050102030405"},
        {"cancelCheckCard", Value(), "kCmdSet_CancelCheckCard_0x7E 7E 10"},
        {"getEmvCardData", Value(), "kCmdSet_getEmvCardData_0x2C 2C 10"},
        {"encryptPin:pan:", Value(Dictionary{{"pin", "1234"}, {"pan", "4761739001010010"}}),
         "kCmdSet_encryptPin_0x40 40 1010" "47617390010100100000" "04" "123400000000"},
        {"sendPinEntryResult:", Value("1234"), "kCmdSet_EnteringPin_0x0A 0A 01020304"},
        {"bypassPinEntry", Value(), "kCmdSet_EnteringPin_0x0A 0A FF"},
        {"cancelPinEntry", Value(), "kCmdSet_EnteringPin_0x0A 0A FE"},
        {"sendTerminalTime:", Value(kTime), "kCmdSet_TerminalTime_0x80 80 " + kTimeBytes},
        {"selectApplication:", Value(0), "kCmdSet_SelectApplicationList_0x06 06 01",
         [] { ziData().setNumOfApplicationList(2); }},
        {"cancelSelectApplication", Value(), "kCmdSet_SelectApplicationList_0x06 06 00"},
        {"sendServerConnectivity:", Value(true), "kCmdSet_RequestCheckOnlineConnectivity_0x0C 0C 00"},
        {"sendFinalConfirmResult:", Value(false), "kCmdSet_FinalConfirm_0x24 24 01"},
        {"sendVerifyIDResult:", Value(true), "kCmdSet_VerifyID_0x44 44 00"},
        {"sendOnlineProcessResult:", Value("8A023030"), "kCmdSet_GetDataFromServer_0x12 12 8A023030"},
        {"sendOnlineProcessResult:", Value(""), "kCmdSet_GetDataFromServer_0x12 12 "},
        {"readTerminalSetting:", Value("9F1A"), "kCmdSet_ReadTerminalSetting_0x48 48 109F1A"},
        {"updateTerminalSetting:", Value("9F1A020840"), "kCmdSet_UpdateTerminalSetting_0x46 46 109F1A020840"},
        {"powerOnIcc", Value(), "kCmdSet_PowerOnIcc_0x26 26 10"},
        {"powerOffIcc", Value(), "kCmdSet_PowerOffIcc_0x28 28 10"},
        {"sendApdu:apduLength:", Value(Dictionary{{"apdu", "00A40400"}, {"apduLength", 4}}),
         "kCmdSet_APDU_Send_0x78 78 000400A40400"},
        {"sendApduWithPkcs7Padding:", Value("00A4"), "kCmdSet_APDU_Send_0x78 78 000000A4"},
        {"ruvazExchangeApdu:", Value("0102030405"), "kCmdSet_ExchangeApdu_0x76 76 101BFF000000050102030405"},
        {"ruvazBatchExchangeApdu:", Value(batch), "kCmdSet_ExchangeApdu_0x76 76 1021FF0000000D01202401312359590102030405"},
        {"encryptData:", Value("0102"), "kCmdSet_encryptData_0x42 42 1001010102"},
        {"getCAPKList", Value(), "kCmdSet_CAPK_getCAPKList_0x60 60 10"},
        {"getCAPKDetail:", Value(bytesFromHex("DF010101")), "kCmdSet_CAPK_getCAPKDetail_0x64 64 10DF010101"},
        {"findCAPKLocation:", Value(bytesFromHex("9F0605A000000003")),
         "kCmdSet_CAPK_findCAPKLocation_0x66 66 109F0605A000000003"},
        {"updateCAPK:", Value(bytesFromHex("9F0601A0")), "kCmdSet_CAPK_updateCAPK_0x68 68 1001019F0601A0"},
        {"getEmvReportList", Value(), "kCmdSet_CAPK_getEmvReportList_0x6A 6A 10"},
        {"getEmvReport:", Value(bytesFromHex("DF0101")), "kCmdSet_CAPK_getEmvReport_0x6C 6C 10DF0101"},
        {"startEmv:", Value(36), "kCmdSet_StartEMV_0x86 86 1000"},
        {"startEmv:", Value(37), "kCmdSet_StartEMV_0x86 86 1001"},
        {"cancelSetAmount", Value(), "kCmdSet_SetAmount_0x04 04 F4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Replanted for each case, so a request that silently sent nothing shows the sentinel
        // instead of the previous case's command.
        putSentinel();
        c.before();
        perform(c.operation, c.input);
        EXPECT_EQ(slot(), c.slot);
        // Lets this command use up its resends before the next case, so its late timeout does not
        // fall into that case.
        scheduler->runFor(5s);  // sent and timed out
    }
    // No reader answers here, so a no-response error shows that commands really left the slot and
    // were waited for. Only its presence is checked, not one error per case.
    EXPECT_TRUE(std::count(recorder->calls.begin(), recorder->calls.end(),
                           "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond") > 0);
}

// A newer phone model opens the commands with 00; the card wait of a card-data request is 120 s, not sent.
TEST_F(ZodIdiza0CommandTest, VolumeByteAndCardWait_NewerModelAndCardData) {
    auto device = platform::DeviceInfo::current();
    device.machineName = "iPhone12,1";
    platform::DeviceInfo::setCurrent(device);
    // A value other than 120, so the check below can pass only if the card-data request itself
    // sets the wait.
    ziData().setTempCheckCardTimeout(30);
    perform("getEmvCardData");
    EXPECT_EQ(slot(), "kCmdSet_getEmvCardData_0x2C 2C 00");
    EXPECT_EQ(ziData().tempCheckCardTimeout(), 120);
    // The request's own timeout replaces the 120 and is also transmitted: 45 is 002D, after the 00
    // volume byte.
    perform("checkCard:", Value(Dictionary{{"checkCardTimeout", 45}}));
    EXPECT_EQ(slot(), "kCmdSet_CheckCardStatus_0x7A 7A 00002D0000");
    EXPECT_EQ(ziData().tempCheckCardTimeout(), 45);
}

// Bad arguments: the Part's error, the state Idle (or kept where the check comes before the gate), nothing sent.
TEST_F(ZodIdiza0CommandTest, BadArguments_Table_RefusedNothingSent) {
    const std::string invalid = "error 50 EmvDevice3_GlobalEnum_ErrorType_InvalidInput: ";
    const Dictionary start{{"terminalTime", kTime}};
    // Adds one bad value to a copy of an otherwise valid start, so the expected error can come
    // only from that key.
    auto with = [&](const char* key, Value v) {
        Dictionary d = start;
        d.set(key, std::move(v));
        return d;
    };
    struct Case {
        const char* operation;
        Value input;
        std::string error;
        int stateAfter;
    };
    // The values sit just past the limits. 65536 does not fit the two timeout bytes, and 255 * 480
    // + 1 is one character more than 255 chunks can carry. With both the random number and the
    // order ID of odd length, the error is format 1, so the random number is checked first; format
    // 2 belongs to the order ID.
    const std::vector<Case> cases = {
        {"checkCard:", Value(Dictionary{{"checkCardTimeout", 65536}}),
         "error 52 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range.", kIdle},
        {"checkCard:", Value(Dictionary{{"checkCardTimeout", -1}}),
         "error 52 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range.", kIdle},
        {"checkCard:", Value(Dictionary{{"randomNumber", "123"}, {"orderID", "ABC"}}), invalid + "Invalid hex format 1", kIdle},
        {"checkCard:", Value(Dictionary{{"orderID", "ABC"}}), invalid + "Invalid hex format 2", kIdle},
        {"selectApplication:", Value(2), "error 52 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange", kIdle},
        {"selectApplication:", Value(-1), "error 52 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange", kIdle},
        {"sendApdu:apduLength:", Value(Dictionary{{"apdu", "00A"}, {"apduLength", 2}}),
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", kWaiting},
        {"sendApdu:apduLength:", Value(Dictionary{{"apdu", "00A4"}, {"apduLength", 65536}}),
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", kWaiting},
        {"encryptData:", Value(std::string(255 * 480 + 1, 'A')),
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", kIdle},
        // No chunk at all would send nothing and never end.
        {"encryptData:", Value(""), "error 50 EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Data cannot be empty.", kIdle},
        {"startEmvWithData:", Value(Dictionary{{"terminalTime", "24013123595"}}), invalid + "Invalid terminalTime", kIdle},
        {"startEmvWithData:", Value(Dictionary{{"terminalTime", "24013123595A"}}), invalid + "Invalid terminalTime", kIdle},
        {"startEmvWithData:", Value(Dictionary{}), invalid + "Invalid terminalTime", kIdle},
        {"startEmvWithData:", Value(with("checkCardTimeout", Value(65536))), invalid + "Invalid checkCardTimeout", kIdle},
        {"startEmvWithData:", Value(with("setAmountTimeout", Value(-1))), invalid + "Invalid setAmountTimeout", kIdle},
        {"startEmvWithData:", Value(with("finalConfirmTimeout", Value(1.5))), invalid + "Invalid finalConfirmTimeout", kIdle},
        {"startEmvWithData:", Value(with("orderID", Value("ABC"))), invalid + "Invalid hex format 2", kIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        putSentinel();
        // With two applications the valid indexes are 0 and 1, so 2 and -1 fall just outside on
        // either side.
        ziData().setNumOfApplicationList(2);
        perform(c.operation, c.input);
        EXPECT_EQ(slot(), sentinel());
        // Read before the scheduler runs, so the state change must happen within the call itself,
        // while the error text arrives only afterwards.
        EXPECT_EQ(state(), c.stateAfter);
        scheduler->runFor(10ms);
        // Compares everything the delegate received, so a second error or any other callback fails
        // the case as well.
        EXPECT_EQ(recorder->take(), (std::vector<std::string>{c.error}));
    }
    // A refused start keeps the card wait it had already taken.
    perform("startEmvWithData:", Value(Dictionary{{"terminalTime", kTime}, {"checkCardTimeout", 25}, {"setAmountTimeout", -1}}));
    // The 25 is stored before the negative set-amount timeout is found, and the refusal does not
    // roll it back. Code reading this wait after a failed start sees the refused request's value.
    EXPECT_EQ(ziData().tempCheckCardTimeout(), 25);
}

// The online result is sent again only after the app gave one since the last start.
TEST_F(ZodIdiza0CommandTest, SendOnlineProcessResultAgain_OnlyAfterAnAnswerSinceTheStart) {
    putSentinel();
    zi->sendOnlineProcessResultAgain();
    EXPECT_EQ(slot(), sentinel());
    perform("sendOnlineProcessResult:", Value("8A023030"));
    scheduler->runFor(5s);
    // Overwrites the first answer, so finding it in the slot again proves that it was refilled
    // from a stored copy.
    putSentinel();
    zi->sendOnlineProcessResultAgain();
    EXPECT_EQ(slot(), "kCmdSet_GetDataFromServer_0x12 12 8A023030");
    scheduler->runFor(5s);
    // A new start drops the stored answer, which keeps one transaction's online result from being
    // repeated in the next.
    perform("startEmv:", Value(36));
    putSentinel();
    zi->sendOnlineProcessResultAgain();
    EXPECT_EQ(slot(), sentinel());
}

// The start with data: 22 bytes with the defaults, the preset amount inside it (37 bytes), option 37 as 01.
TEST_F(ZodIdiza0CommandTest, StartEmvWithData_DefaultsPresetAndOption) {
    // The default end of a start, 13 bytes: a leading 01, then the timeouts for set amount 30 s
    // (001E), card check 60 s (003C), application choice 10 s (000A), online process 15 s (000F)
    // and final confirm 10 s (000A), then zero lengths for the order ID and the random number.
    const std::string tail = "01001E003C000A000F000A0000";
    perform("startEmvWithData:", Value(Dictionary{{"terminalTime", kTime}, {"emvOption", 36}}));
    EXPECT_EQ(slot(), "kCmdSet_StartEmvWithOtherData_0x87 87 1000" + kTimeBytes + "00" + tail);
    // Two bytes for volume and option, six for the time, one flag 00 for no preset amount and the
    // 13-byte tail make 22.
    EXPECT_EQ(ziData().currCmdData().size(), 22u);
    EXPECT_EQ(ziData().tempTerminalTime(), kTime);
    scheduler->runFor(10s);

    putSentinel();
    EXPECT_TRUE(perform("setAmount:", Value(amount("12,50", 102))));
    EXPECT_EQ(slot(), sentinel());  // kept, not sent
    perform("startEmvWithData:", Value(Dictionary{{"terminalTime", kTime}, {"emvOption", 37}}));
    EXPECT_EQ(slot(), "kCmdSet_StartEmvWithOtherData_0x87 87 1001" + kTimeBytes + "01" + "000000001250" +
                          "000000000000" + "0840" + "04" + tail);
    // The flag becomes 01 and 15 bytes follow it: six of amount, six of cashback, two of currency
    // and one of type, so 22 grows to 37.
    EXPECT_EQ(ziData().currCmdData().size(), 37u);
    EXPECT_EQ(ziData().tempEmvOption(), 37);
    EXPECT_FALSE(ziData().isDeviceRequireLowOutputFreq());
    // The preset stays for the next start.
    EXPECT_TRUE(ziData().amountDataDict().contains(trovix::EmvDevice3_ZIOldProtocl_CmdTempData::kPresetAmountKey));
    // Every timeout, the order ID and the random number in their places.
    perform("startEmvWithData:",
            Value(Dictionary{{"terminalTime", kTime}, {"setAmountTimeout", 1}, {"checkCardTimeout", 2},
                             {"selectApplicationTimeout", 3}, {"onlineProcessTimeout", 4}, {"finalConfirmTimeout", 65535},
                             {"orderID", "AB"}, {"randomNumber", "CDEF"}}));
    const std::string data = platform::hexFromBytes(ziData().currCmdData());
    // Only the last 16 bytes are compared, because the preset amount still stands in front of
    // them. The distinct timeouts 1, 2, 3, 4 and 65535 would expose any two fields that were
    // swapped; the order ID and random number each follow their length.
    EXPECT_EQ(data.substr(data.size() - 32), "010001000200030004FFFF01AB02CDEF");
}

// The amount answer: kept before the reader asks, sent (15 bytes, no volume byte) after; the fields by type
// and currency.
TEST_F(ZodIdiza0CommandTest, SetAmount_Table_PresetOrSentWithFields) {
    struct Case {
        Dictionary request;
        std::string payload;  // empty: refused
    };
    Dictionary cashback = amount("100.00", 104);
    cashback.set("cashbackAmount", "20.00");
    Dictionary withExponent = amount("12,50", 102);
    withExponent.set("currencyExponent", 3);  // removed before the checks
    // The amount checks read a "," before a "." as grouping: so does the payload.
    Dictionary grouped = amount("1,100.00", 104);
    grouped.set("cashbackAmount", "1,000.50");
    // Amount and cashback take 12 digits each in the currency's smallest unit, then come four
    // currency digits and the type byte. For 840, 12,50 becomes 1250; 392 has no decimals, so 1000
    // stays 1000; 990 has four, so 1.2345 becomes 12345. Type 102 is sent as 04, 104 as 02, 105 as
    // 06 and 109 as 5A. Type 105 accepts a zero amount but refuses 1.
    const std::vector<Case> cases = {
        {amount("12,50", 102), "000000001250000000000000084004"},
        {withExponent, "000000001250000000000000084004"},
        {amount("0", 105), "000000000000000000000000084006"},
        {amount("1", 105), ""},
        {cashback, "000000010000000000002000084002"},
        {amount("0", 109), "00000000000000000000000008405A"},
        {amount("1000", 102, "392"), "000000001000000000000000039204"},
        {amount("1.2345", 102, "990"), "000000012345000000000000099004"},
        {amount("1,000.50", 102), "000000100050000000000000084004"},
        {grouped, "000000110000000000100050084002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // Stands in for the reader having asked for the amount. It is set again for each case
        // because a sent amount uses the mark up, and replacing the whole dictionary also removes
        // any preset.
        ziData().setAmountDataDict(Dictionary{{trovix::EmvDevice3_ZIOldProtocl_CmdTempData::kRequestSetAmountByDeviceKey, true}});
        putSentinel();
        EXPECT_EQ(perform("setAmount:", Value(c.request)), !c.payload.empty());
        EXPECT_EQ(slot(), c.payload.empty() ? sentinel() : "kCmdSet_SetAmount_0x04 04 " + c.payload);
        if (!c.payload.empty()) {
            // The mark must go once the amount is sent; otherwise a later amount would be sent
            // unasked instead of being kept as a preset.
            EXPECT_FALSE(ziData().amountDataDict().contains(
                trovix::EmvDevice3_ZIOldProtocl_CmdTempData::kRequestSetAmountByDeviceKey));
        } else {
            EXPECT_EQ(state(), kIdle);
        }
        scheduler->runFor(5s);
    }
    // Before the reader asks: YES, nothing sent, the copy kept without its exponent.
    ziData().setAmountDataDict({});
    putSentinel();
    EXPECT_TRUE(perform("setAmount:", Value(withExponent)));
    EXPECT_EQ(slot(), sentinel());
    const auto kept = ziData().amountDataDict().dictionary(trovix::EmvDevice3_ZIOldProtocl_CmdTempData::kPresetAmountKey);
    // Stops the test here if nothing was kept, before the value is read.
    ASSERT_TRUE(kept.isFound());
    EXPECT_FALSE(kept.value().contains("currencyExponent"));
    // A refused amount keeps nothing.
    ziData().setAmountDataDict({});
    EXPECT_FALSE(perform("setAmount:", Value(amount("1", 105))));
    EXPECT_TRUE(ziData().amountDataDict().empty());
}

// A batch goes out one entry per command; each entry carries its key index and the length APDU + 8.
TEST_F(ZodIdiza0CommandTest, RuvazBatch_EntriesOneByOne) {
    // The key indexes are written as 01 and 2 on purpose: both must come out as one byte, 01 and
    // 02.
    const Dictionary batch{{"a", platform::Array{Value("01"), Value("20240131235959"), Value("AA")}},
                           {"b", platform::Array{Value("2"), Value("20240131235959"), Value("BBCC")}}};
    perform("ruvazBatchExchangeApdu:", Value(batch));
    // The length 9 is one index byte, seven time bytes and one APDU byte; the second entry has two
    // APDU bytes and so carries 0A.
    EXPECT_EQ(slot(), "kCmdSet_ExchangeApdu_0x76 76 1021FF0000000901" "20240131235959" "AA");
    EXPECT_EQ(ziData().currKeyOfSentBatch(), "a");
    EXPECT_EQ(ziData().totalNumberOfBatch(), 2);
    zi->sendOneCommandFromBatch("kCmdSet_ExchangeApdu_0x76");
    EXPECT_EQ(slot(), "kCmdSet_ExchangeApdu_0x76 76 1021FF0000000A02" "20240131235959" "BBCC");
    EXPECT_EQ(ziData().currNumOfSentBatch(), 2);
    putSentinel();
    // Both entries are already out, so asking for a third must leave the slot alone rather than
    // repeat the last one.
    zi->sendOneCommandFromBatch("kCmdSet_ExchangeApdu_0x76");
    EXPECT_EQ(slot(), sentinel());
}

// Chunked transfers: 481 characters make two chunks, the second one byte with a leading zero nibble; a chunk
// past the last sends nothing.
TEST_F(ZodIdiza0CommandTest, EncryptData_Chunks_CountIndexAndRest) {
    const std::string text = std::string(480, 'A') + "B";
    perform("encryptData:", Value(text));
    // After the volume byte come the chunk count 02 and the index 01. Indexes start at 1, so chunk
    // 2 is the last and 3 is past the end.
    EXPECT_EQ(platform::hexFromBytes(ziData().currCmdData()).substr(0, 6), "100201");
    // Three header bytes, then 480 hex characters packed into 240 bytes.
    EXPECT_EQ(ziData().currCmdData().size(), 3u + 240u);
    zi->sendCommand_encryptData(2);
    EXPECT_EQ(slot(), "kCmdSet_encryptData_0x42 42 1002020B");
    putSentinel();
    zi->sendCommand_encryptData(3);
    EXPECT_EQ(slot(), sentinel());
    // The largest accepted text: 122400 characters make exactly 255 chunks, sent as FF, the most
    // the one-byte count can hold.
    perform("encryptData:", Value(std::string(255 * 480, 'A')));
    EXPECT_EQ(platform::hexFromBytes(ziData().currCmdData()).substr(0, 6), "10FF01");
}

}  // namespace
}  // namespace oldtest
