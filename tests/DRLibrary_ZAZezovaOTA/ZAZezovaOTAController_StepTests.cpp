// The reader update's reader steps one by one: the command each step builds
// in the TLV and the older one-byte form, and how each reader reply ends its
// step (done, next block, or the operation's end), plus the link events.
#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include <functional>

namespace {

using namespace std::chrono_literals;
using namespace otatest;
namespace ota = trovix::ota;

std::string hexOf(const platform::Bytes& b) { return trovix::derovOTA_UtilityController::sharedInstance().nsDataToHexString(b); }
platform::Bytes bytesOf(const std::string& hex) {
    return trovix::derovOTA_UtilityController::sharedInstance().hexStringToBytes(hex);
}
// Used with one-byte hex pieces, so the count is the size in bytes: "AB" 1025 times is 2050
// characters and 1025 bytes.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The facade here records commands and does not answer them. Each test therefore plays the reader
// itself: it runs a step or names the running one, hands in a reply, and then looks at three
// places: the recorded commands, the finished steps in the list below, and the delegate's
// completion calls.
class OTAStepTest : public OTAControllerFixture {
protected:
    void SetUp() override {
        OTAControllerFixture::SetUp();
        controller->setStepCompletedObserver([this](const std::string& action, const std::optional<std::string>& data) {
            done.push_back({action, data});
        });
        settle();
    }
    void TearDown() override {
        controller->setStepCompletedObserver(nullptr);
        // The controller is shared between tests, so keys given for an update by hex have to be
        // taken away again, or the next test would start with them.
        controller->setFinalOTAByHexUtility(nullptr);
        OTAControllerFixture::TearDown();
    }
    // A running operation in the given reader form, as the sequencer leaves it.
    void begin(bool tlv, std::string_view operation = ota::kOtaOperation_UpdateFirmware_UserSelected,
               std::string_view current = {}) {
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(tlv);
        controller->addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode, Value(std::string(operation)));
        // With no current code given, the stored entry is left as it is rather than overwritten
        // with an empty string.
        if (!current.empty())
            controller->addOrUpdateCompleteActionData(ota::kKey_CurrentOtaOperationCode, Value(std::string(current)));
    }
    void set(const std::string& key, Value value) { controller->addOrUpdateCompleteActionData(key, std::move(value)); }
    void image(const std::string& dictKey, Dictionary values) { set(dictKey, Value(std::move(values))); }
    // The last command record and its data in hex ("" for the device-information shape).
    Dictionary last() const { return facade->commands.empty() ? Dictionary{} : *facade->commands.back().ifDictionary(); }
    // Looks for TLV bytes first and then for older-form text, so one comparison in hex serves
    // both. With nothing sent at all the result is also "", so a test that has to tell the two
    // apart checks the number of commands as well.
    std::string lastData() const {
        const Dictionary c = last();
        if (const auto tlv = c.bytes("otaData_EmvDevice").optional()) return hexOf(*tlv);
        return c.text("otaData_ZR0").valueOr("");
    }
    // Takes the tags already decoded, as the controller receives them in this form, and settles so
    // that the step's end or its next command is there when the call returns.
    void replyTlv(Dictionary items) {
        controller->receiveOTAResponse(Dictionary{{"otaDict_EmvDevice", Value(std::move(items))}, {"isTlvCommandFormat", Value(true)}});
        settle();
    }
    // The older form is handed over as raw bytes. An empty string gives an empty reply, which the
    // table of replies uses for a reader that answered without data.
    void replyZr0(const std::string& hex) {
        controller->receiveOTAResponse(Dictionary{{"otaData_ZR0", Value(bytesOf(hex))}, {"isTlvCommandFormat", Value(false)}});
        settle();
    }
    // The one completion so far; fails the test when there is none.
    RecordingOTADelegate::Call ended() {
        // Settles first so that an end still waiting to be delivered is counted. The check is an
        // EXPECT because an ASSERT needs a function returning void; the empty record returned
        // below keeps the caller from reading a call that is not there.
        settle();
        EXPECT_EQ(delegate->calls.size(), 1u);
        return delegate->calls.empty() ? RecordingOTADelegate::Call{} : delegate->calls.back();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> done;
};

// ---------------------------------------------------------------- commands

// The device-information step: Busy, progress 1.0, its own action code, its tag list ending in the MCU tag, a 10 s timer.
TEST_F(OTAStepTest, DeviceInfo_UpdateStarts_SendsFunctionWithTagList) {
    controller->startRemoteFirmwareUpdateWithData(credentials());
    settle();
    ASSERT_EQ(facade->commands.size(), 1u);
    const Dictionary c = last();
    EXPECT_EQ(c.text("function").valueOr(""), "getDeviceInfo");
    const std::string dol = c.text("getDeviceInfoDOL").valueOr("");
    // rfind with start position 0 can match only at the front, so this is a test of the prefix.
    // The next check takes the last six characters, which are the three bytes of the final tag.
    EXPECT_EQ(dol.rfind("D3D4D6D7", 0), 0u);
    EXPECT_EQ(dol.substr(dol.size() - 6), "DF8629");
    EXPECT_EQ(c.text("otaAction").valueOr(""), "getDeviceInfo");
    EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Busy);
    ASSERT_FALSE(delegate->progress.empty());
    EXPECT_FLOAT_EQ(delegate->progress.front(), 1.0f);
    // Nobody answers the command, so when the scheduler has gone through ten seconds the step's
    // timer ends the operation as a communication error.
    scheduler->runFor(10s);
    EXPECT_EQ(ended().result, trovix::ZAZezovaOTAResult_DeviceCommError);
}

// Each step's bytes in both forms, with its resend entries; steps without a command in a form send nothing.
TEST_F(OTAStepTest, Step_EachForm_BuildsItsCommand) {
    struct Case {
        const char* name;
        bool tlv;
        std::function<void(ZAZezovaOTAController&)> run;
        const char* expected;  // nullptr: nothing sent
        int resendCount;
        double resendTimeout;
    };
    // A TLV command opens with DD0400000000, then DF2F with the two-byte command code, then its
    // items as tag, length and value. In the first row 8C50 is the code and DF73 01 01 asks for
    // acquirer mode; the normal-mode row differs in the last byte alone. The older form puts the
    // same mode in its last byte, B00001010101 against B00001010100.
    const Case cases[] = {
        {"acquirer TLV", true, [](auto& c) { c.OtaAction_FirmwareCmd_ChangeToAcquirerMode(); },
         "DD0400000000DF2F028C50DF730101", 4, 8.0},
        {"normal TLV", true, [](auto& c) { c.OtaAction_FirmwareCmd_ChangeToNormalMode_Completed(); },
         "DD0400000000DF2F028C50DF730100", 4, 8.0},
        {"acquirer ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_ChangeToAcquirerMode(); }, "B00001010101", 4, 8.0},
        {"normal ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_ChangeToNormalMode_Completed(); }, "B00001010100",
         4, 8.0},
        {"CA count TLV", true, [](auto& c) { c.OtaAction_FirmwareCmd_GetNumOfCACert(); }, "DD0400000000DF2F028C90", 4, 8.0},
        {"CA count ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_GetNumOfCACert(); }, "9904000000", 4, 8.0},
        {"CA 2 block 3 ZR0", false,
         [](auto& c) {
             // True starts at block 1 and each false asks for the block after, so the third
             // command is the one compared. In 990601030102 the fourth byte, 03, is the block and
             // the last, 02, the certificate.
             c.setTempDataIndex(2);
             c.OtaAction_FirmwareCmd_GetCACert(true);
             c.OtaAction_FirmwareCmd_GetCACert(false);
             c.OtaAction_FirmwareCmd_GetCACert(false);
         },
         "990601030102", 4, 8.0},
        {"CA 2 block 1 TLV", true,
         [](auto& c) {
             // The TLV form carries the same two numbers as items: DF74 holds the certificate in
             // one byte and DF75 the block in two, 02 and 0001 here.
             c.setTempDataIndex(2);
             c.OtaAction_FirmwareCmd_GetCACert(true);
         },
         "DD0400000000DF2F028C76DF740102DF75020001", 4, 8.0},
        {"terminal block 1 ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_GetTerminalCert(true); }, "9900000100",
         4, 8.0},
        {"RKEK KCV TLV", true, [](auto& c) { c.OtaAction_FirmwareCmd_SendRKEKKCV(); },
         "DD0400000000DF2F028C80DF7103A1B2C3", 4, 8.0},
        {"RKEK KCV ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_SendRKEKKCV(); }, "9E00010103A1B2C3", 4, 8.0},
        {"RKEK hash block 2 ZR0", false,
         [](auto& c) {
             // Key and hash share one run of block numbers in this form. The key takes blocks 1 to
             // 4, so the first hash call asks for block 5 and the second for block 6, the 06 in
             // 9C00000600.
             c.OtaAction_ZR0FwCmd_GetEncRKEKHash(true);
             c.OtaAction_ZR0FwCmd_GetEncRKEKHash(false);
         },
         "9C00000600", 4, 8.0},
        {"erase TLV", true, [](auto& c) { c.OtaAction_FirmwareCmd_EraseMemory(); }, "DD0400000000DF2F028C82DF6B020012",
         2, 30.0},
        {"sign TLV", true, [](auto& c) { c.OtaAction_FirmwareCmd_SignFirmware(); },
         "DD0400000000DF2F028C86DF6B020012DF6E0400000400DF72081122334455667788", 8, 60.0},
        {"TSK read ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_KeyInjection_GetTSK(); }, "8D00000000", 4, 8.0},
        {"TMACK read ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_KeyInjection_GetTMACK("02"); }, "850001010102",
         4, 8.0},
        {"erase ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_EraseMemory(); }, nullptr, 0, 0},
        {"K1 and hash ZR0", false, [](auto& c) { c.OtaAction_TLVFwCmd_SendEncK1AndEncK1Hash(); }, nullptr, 0, 0},
        {"Message sign ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_KeyInjection_SignDUKPT(5); }, nullptr, 0, 0},
        {"NFC sign ZR0", false, [](auto& c) { c.OtaAction_FirmwareCmd_KeyInjection_SignDUKPT(4); }, nullptr, 0, 0},
        {"RKEK read TLV", true, [](auto& c) { c.OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash(); },
         "DD0400000000DF2F028C7C", 4, 8.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        begin(k.tlv);
        set("WsData_RKEKKCV", Value("A1B2C3"));
        // Set for each row so that any step finds what it reads. The type is a decimal text and
        // goes out as two bytes: "18" becomes 0012 after DF6B in the erase and sign rows. Size and
        // MAC are already hex and appear unchanged after DF6E and DF72.
        image("kWsData_EncFwDict_CmdP1_FWorSetting",
              Dictionary{{"WsData_FWType", Value("18")}, {"WsData_FWSize", Value("00000400")},
                         {"WsData_FWMAC", Value("1122334455667788")}});
        // Emptied just before the step runs, so that a row expecting nothing sent is not failed by
        // an earlier row's command.
        facade->commands.clear();
        k.run(*controller);
        if (!k.expected) {
            EXPECT_TRUE(facade->commands.empty());
        } else {
            ASSERT_FALSE(facade->commands.empty());
            EXPECT_EQ(lastData(), k.expected);
            // The resend entries are compared in the TLV form alone. Erasing and signing stand out
            // there, with 2 tries at 30 seconds and 8 at 60, against 4 at 8 seconds for the other
            // steps.
            if (k.tlv) {
                EXPECT_EQ(last().number("otaData_resendCount").valueOr(0), k.resendCount);
                EXPECT_DOUBLE_EQ(last().number("otaData_resendTimeout").valueOr(0), k.resendTimeout);
            }
        }
        clearOperation();
    }
    // Checked once after all rows: neither building a command nor having none in the given form
    // may end the operation.
    EXPECT_TRUE(delegate->calls.empty());
}

// A missing service value: the TLV form leaves its item out, the older form ends the operation naming the member.
TEST_F(OTAStepTest, Step_MissingServiceValue_TlvLeavesItemOutZr0Fails) {
    begin(true);
    controller->OtaAction_FirmwareCmd_SendRKEKKCV();
    // The command stops after its code 8C80: the DF71 item that would hold the check value is
    // absent, not present with length zero.
    EXPECT_EQ(lastData(), "DD0400000000DF2F028C80");
    begin(false);
    facade->commands.clear();
    controller->OtaAction_FirmwareCmd_SendRKEKKCV();
    EXPECT_TRUE(facade->commands.empty());
    const auto call = ended();
    EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_Failed);
    EXPECT_NE(call.message.find("WsData_RKEKKCV"), std::string::npos);
}

// An update by hex: the sign step sends our size and MAC (under the MACK) and the file's MAC; the keys go under the KEK.
TEST_F(OTAStepTest, UpdateByHexSteps_PreparedImage_OwnMacAndKeys) {
    begin(true, ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected);
    auto keys = std::make_shared<trovix::derovOTA_OTAByHexUtility>();
    // 48 hex digits, a key of 24 bytes. The same text serves further down as the PLK.
    const std::string mack = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";
    keys->setMACK(mack);
    controller->setFinalOTAByHexUtility(keys);
    // The size sent comes from the number of blocks and not from their content: two entries count
    // as 2 * 512 = 1024 bytes, 00000400, although each holds a single byte here.
    controller->setTempSendBlockData("Array_EncFW", Value(platform::Array{Value("AA"), Value("BB")}));
    set("macForSignFWString", Value("1122334455667788"));
    set("macFromHexFile", Value("A1B2C3D4"));
    controller->OtaAction_FirmwareCmd_SignFirmware();
    // The four literals join into one string of 32 hex digits: four zeros, the type 0004, the size
    // 00000400 and the MAC prepared for the image. The X9.19 result is 8 bytes, which matches the
    // length 08 after DF72. The file's own MAC is not part of this input and follows separately
    // under DF8600.
    const std::string mac = trovix::derovOTA_UtilityController::sharedInstance().ANSI_X9_19(
        "0000" "0004" "00000400" "1122334455667788", mack);
    ASSERT_EQ(mac.size(), 16u);
    EXPECT_EQ(lastData(), "DD0400000000DF2F028C86DF6B020004DF6E0400000400DF7208" + mac + "DF860004A1B2C3D4");
    EXPECT_EQ(last().number("otaData_resendCount").valueOr(0), 8);

    // The two keys go to the reader encrypted under its KEK, each with its check value.
    keys->setKEK("00112233445566778899AABBCCDDEEFF0011223344556677");
    // The controller shares this key object, so keys set after it was handed over still reach the
    // steps below. Length 18 hex is 24 bytes, the 48 digits of the encrypted key, and DF71 carries
    // a check value of three bytes.
    keys->setPLK(mack);
    controller->OtaAction_FirmwareCmd_UpdateByHex_SetPLK();
    EXPECT_EQ(lastData(), "DD0400000000DF2F028CBADF6F18" + keys->getEncPLK() + "DF7103" + keys->getKcvOfEncPLK());
    controller->OtaAction_FirmwareCmd_UpdateByHex_SetMACK();
    EXPECT_EQ(lastData(), "DD0400000000DF2F028CBCDF6F18" + keys->getEncMACK() + "DF7103" + keys->getKcvOfEncMACK());
    EXPECT_EQ(keys->getEncMACK().size(), 48u);
}

// The keep-alive sends the acquirer-mode command under the running web step's action code and marks itself out.
TEST_F(OTAStepTest, KeepAlive_DuringWebStep_CarriesWebActionCode) {
    begin(true);
    // The code is stored without the leading "k" that it has in the command's otaAction entry. The
    // keep-alive keeps the web step's code, so the step that is running does not change because a
    // reader command goes out in between.
    controller->updateCurrentOtaActionCode("OtaAction_WebService_GetOtaToken");
    controller->OtaAction_FirmwareCmd_KeepFwAlive();
    EXPECT_EQ(lastData(), "DD0400000000DF2F028C50DF730101");
    EXPECT_EQ(last().text("otaAction").valueOr(""), "kOtaAction_WebService_GetOtaToken");
    // This mark is how a later mode reply is recognised as the keep-alive's answer; without it
    // such a reply is ignored during a web step.
    EXPECT_TRUE(controller->getBoolValueOfCompleteActionData("kKeepFwAliveData_IsSentFwAliveCmdAndWaitingResponse"));
}

// A 1,025-byte TLV image goes as 512, 512 and 1 bytes at offsets 0, 0x200, 0x400, each with its MAC.
TEST_F(OTAStepTest, SendEncFirmware_Tlv1025Bytes_ThreeBlocksAtOffsets) {
    begin(true);
    // The MAC text is cut into pieces of 16 digits, one for each block, so three blocks need 48
    // digits. The digits 1, 2 and 3 show which piece went with which block.
    image("kWsData_EncFwDict_CmdP1_FWorSetting",
          Dictionary{{"WsData_EncFW", Value(repeat("AB", 1025))},
                     {"WsData_FWBlockMAC", Value("111111111111111122222222222222223333333333333333")},
                     {"WsData_FWType", Value("4")}});
    controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
    controller->OtaAction_FirmwareCmd_SendEncFirmware(false);
    controller->OtaAction_FirmwareCmd_SendEncFirmware(false);
    ASSERT_EQ(facade->commands.size(), 3u);
    // Each head is the offset under DF69 followed by the start of the data under DF6C. A length
    // above 127 takes the long form, so 512 bytes are written 82 0200, while the last block's
    // single byte is written 01.
    const char* heads[] = {"DF690400000000DF6C820200", "DF690400000200DF6C820200", "DF690400000400DF6C01AB"};
    const char* macs[] = {"DF6D081111111111111111", "DF6D082222222222222222", "DF6D083333333333333333"};
    for (int i = 0; i < 3; ++i) {
        const std::string data = hexOf(facade->commands[i].ifDictionary()->bytes("otaData_EmvDevice").valueOr({}));
        EXPECT_EQ(data.rfind("DD0400000000DF2F028C84DF6B020004", 0), 0u) << i;
        EXPECT_NE(data.find(heads[i]), std::string::npos) << i;
        // The MAC item closes the command: four digits of tag, two of length and sixteen of value
        // make the 22 characters compared.
        EXPECT_EQ(data.substr(data.size() - 22), macs[i]) << i;
    }
    EXPECT_EQ(facade->commands[2].ifDictionary()->text("otaAction").valueOr(""), "kOtaAction_FirmwareCmd_SendEncFirmware");
}

// The older form: type byte with the folded length, the address in units of 16 bytes from the start address.
TEST_F(OTAStepTest, SendEncFirmware_Zr0Blocks_FoldLengthAndAddress) {
    struct Case {
        int size;
        const char* head;  // A5 00 01 01, length, type, address of the first block
    };
    // The length byte counts the data plus three bytes, the type and the two address bytes, and
    // what does not fit is carried into the type byte as 10 hex. For 252 bytes the sum is 255, so
    // FF and type 02. For 253 it is 256, so 00 and type 12. For 256 it is 259, so 03 and type 12.
    const Case cases[] = {{256, "A5000101031210"}, {252, "A5000101FF0210"}, {253, "A5000101001210"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        begin(false, ota::kOtaOperation_UpdateFirmware_UserSelected, ota::kOtaOperation_UpdateFirmware_ZR0_ST);
        // The start address 00010000 divided by 16 gives 1000, the address of the first block. The
        // second block starts 256 bytes on, 16 units further, and so carries 1010. The 512 bytes
        // set here make those two full blocks.
        image("kWsData_EncFwDict_CmdP0_STFW",
              Dictionary{{"WsData_EncFW", Value(repeat("CD", 512))}, {"WsData_FWStartAddress", Value("00010000")}});
        facade->commands.clear();
        controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
        if (k.size == 256) {
            EXPECT_EQ(lastData().substr(0, 16), "A500010103121000");
            controller->OtaAction_FirmwareCmd_SendEncFirmware(false);
            EXPECT_EQ(lastData().substr(0, 16), "A500010103121010");
        } else {
            // A shorter image: one block of the wanted size.
            clearOperation();
            begin(false, ota::kOtaOperation_UpdateFirmware_UserSelected, ota::kOtaOperation_UpdateFirmware_ZR0_ST);
            // Fewer than 256 bytes fit into one block, so the first block is also the last and its
            // length is the size under test.
            image("kWsData_EncFwDict_CmdP0_STFW", Dictionary{{"WsData_EncFW", Value(repeat("CD", k.size))},
                                                            {"WsData_FWStartAddress", Value("00010000")}});
            controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
            EXPECT_EQ(lastData().substr(0, 14), k.head);
            // Eight bytes stand ahead of the data, which is 16 hex digits, and each data byte adds
            // two more.
            EXPECT_EQ(lastData().size(), 16u + 2u * k.size);
        }
        clearOperation();
    }
}

// Block lists that cannot be sent end the operation at once, in both forms.
TEST_F(OTAStepTest, SendEncFirmware_BadBlockLists_ArrayCountErrors) {
    struct Case {
        bool tlv;
        const char* fw;
        const char* macs;
        const char* expected;
    };
    // An empty image gives no blocks and error 01 in either form. The last row has one block but
    // two MACs of 16 digits, and the unequal counts give error 02.
    const Case cases[] = {
        {true, "", "", "Failed to send encrypted firmware to device. (ArrayCountError 01)"},
        {false, "", "", "Failed to send encrypted firmware to device. (ArrayCountError 01)"},
        {true, "AB", "11111111111111112222222222222222", "Failed to send encrypted firmware to device. (ArrayCountError 02)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        delegate->calls.clear();
        facade->commands.clear();
        // In the older form the current operation code and the image dictionary have to match: the
        // K21 code goes with K21FW, as the ST code goes with STFW in the tests above. The TLV form
        // is run without a current code.
        begin(k.tlv, ota::kOtaOperation_UpdateFirmware_UserSelected,
              k.tlv ? std::string_view{} : ota::kOtaOperation_UpdateFirmware_ZR0_K21);
        image(k.tlv ? "kWsData_EncFwDict_CmdP1_FWorSetting" : "kWsData_EncFwDict_CmdP0_K21FW",
              Dictionary{{"WsData_EncFW", Value(std::string(k.fw))}, {"WsData_FWBlockMAC", Value(std::string(k.macs))},
                         {"WsData_FWStartAddress", Value("0")}});
        controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
        // The lists are checked before the first block is built, so the reader is not left with
        // part of an image.
        EXPECT_TRUE(facade->commands.empty());
        const auto call = ended();
        EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_Failed);
        EXPECT_EQ(call.message, k.expected);
    }
}

// Key slots: only slots with key material are injected, Message first; "000000" entries never; older form skips NFC/Message.
TEST_F(OTAStepTest, KeyInjection_Bundle_FirstPendingSlotSent) {
    // Each value has its own short content so that it can be found again in the command: DF70
    // carries the KSN 0A0B, DF6F the key 0102, DF71 the check value CC and DF72 the MAC DD.
    auto entry = [](const char* type) {
        return Value(Dictionary{{"EncIPEK", Value("0102")}, {"EncKSN", Value("0A0B")}, {"KCV", Value("CC")},
                                {"MAC", Value("DD")}, {"Type", Value(std::string(type))}});
    };
    begin(true, ota::kOtaOperation_KeyInjection_UserSelected);
    set("WsData_Array_KeyBundle", Value(platform::Array{entry("1"), entry("1"), entry("1"), entry("1")}));
    controller->startKeyInjectionCommand();
    EXPECT_EQ(lastData(), "DD0400000000DF2F028C68DF7403010404DF70020A0BDF6F020102DF7101CCDF7201DD");
    // A slot whose command has just gone out has no completion entry yet; the entry's absence
    // shows that it is still pending.
    EXPECT_FALSE(controller->completeActionDataDict().contains("KeyInjectionCompletionStatus_Message"));

    clearOperation();
    begin(true, ota::kOtaOperation_KeyInjection_UserSelected);
    set("WsData_Array_KeyBundle", Value(platform::Array{entry("1"), entry("1"), entry("1"), entry("000000")}));
    controller->startKeyInjectionCommand();
    // With the fourth entry marked 000000 the choice falls back to the third, and the slot bytes
    // change from 0404 to 0303.
    EXPECT_NE(lastData().find("DF7403010303"), std::string::npos);
    EXPECT_FALSE(controller->completeActionDataDict().contains("KeyInjectionCompletionStatus_MAC"));

    clearOperation();
    begin(false, ota::kOtaOperation_KeyInjection_UserSelected);
    set("WsData_Array_KeyBundle",
        Value(platform::Array{entry("1"), entry("1"), entry("1"), entry("1"), entry("1"), entry("1")}));
    controller->startKeyInjectionCommand();
    // The first older-form command carries the KSN with its length, 02 0A0B, and not yet the key.
    EXPECT_EQ(lastData(), "A0000101020A0B");
}

// ---------------------------------------------------------------- replies

// The device-information reply stores what it brought and sets the command form; a low battery ends an update.
TEST_F(OTAStepTest, DeviceInfoReply_Forms_StoresAndSetsFormat) {
    for (const bool tlv : {true, false}) {
        SCOPED_TRACE(tlv);
        done.clear();
        // Starts in the opposite form to the reply, so the format check at the end of the pass
        // holds only if the reply itself changed the setting.
        begin(!tlv, ota::kOtaOperation_UpdateSetting_UserSelected);
        controller->updateCurrentOtaActionCode("getDeviceInfo");
        Dictionary reply{{"deviceInfoDict", Value(Dictionary{{"batteryPercentage", Value("50")}})},
                         {"isTlvCommandFormat", Value(tlv)}};
        // Raw tags come with the TLV reply alone. The DF8629 value among them is what the
        // controller stores as the MCU information.
        if (tlv) reply.set("deviceInfoDict_RawTLV", Value(Dictionary{{"DF8629", Value("4D4355")}}));
        controller->receiveOTAResponse(reply);
        settle();
        ASSERT_EQ(done.size(), 1u);
        const Dictionary record = controller->completeActionDataDict();
        EXPECT_TRUE(record.contains("FwData_deviceInfoDict"));
        EXPECT_EQ(record.contains("FwData_deviceInfoDict_RawTLV"), tlv);
        // The fallback "?" separates two cases: in the older form the entry has to exist and be
        // empty, and an entry that is missing altogether would fail here.
        EXPECT_EQ(record.text("FwData_McuInfo").valueOr("?"), tlv ? "4D4355" : "");
        EXPECT_EQ(trovix::derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat(), tlv);
        clearOperation();
    }
    begin(true);
    controller->updateCurrentOtaActionCode("getDeviceInfo");
    // At 49 percent the firmware update ends with the battery error, while the setting update
    // above went on with 50.
    controller->receiveOTAResponse(Dictionary{{"deviceInfoDict", Value(Dictionary{{"batteryPercentage", Value("49")}})},
                                              {"isTlvCommandFormat", Value(true)}});
    EXPECT_EQ(ended().result, trovix::ZAZezovaOTAResult_BatteryLowError);
}

// Each reply in its running step: done, or the operation's end with its result and text.
TEST_F(OTAStepTest, Reply_Table_EndsStepOrOperation) {
    struct Case {
        const char* name;
        bool tlv;
        const char* step;
        Dictionary tlvReply;
        const char* zr0Reply;
        // The numbers are those of the result enumeration: 3 is the device communication error and
        // 5 the general failure. The value -1 lies outside it and marks rows in which the step
        // finishes.
        int result;  // -1: done
        const char* message;
    };
    // An older-form reply is recognised by its first two bytes, which also appear in the error
    // texts, such as 8601 or A301. In the A0 05 and A3 01 rows the last byte is the outcome, 00
    // for good; in the B0 rows it is the mode the reader is in. The 8E row fails although another
    // step is running, and an empty reply takes its text from the step that was waiting.
    const Case cases[] = {
        {"0C51 01 acquirer", true, "OtaAction_FirmwareCmd_ChangeToAcquirerMode",
         {{"DF30", Value("0C51")}, {"DF73", Value("01")}}, nullptr, -1, ""},
        {"0C51 00 acquirer", true, "OtaAction_FirmwareCmd_ChangeToAcquirerMode",
         {{"DF30", Value("0C51")}, {"DF73", Value("00")}}, nullptr, 3, "Failed to change to acquirer mode."},
        {"B0 00 normal", false, "OtaAction_FirmwareCmd_ChangeToNormalMode_Completed", {}, "B00101010100", -1, ""},
        {"B0 01 normal", false, "OtaAction_FirmwareCmd_ChangeToNormalMode_Completed", {}, "B00101010101", 5,
         "Failed to change to normal mode."},
        {"86 01", false, "OtaAction_FirmwareCmd_GetEncK1", {}, "860100000100", 5,
         "Fail with unknown error. (ZR1 UKN 8601)"},
        {"93 unlisted", false, "OtaAction_FirmwareCmd_GetEncK1", {}, "930100000100", 5,
         "Fail with unknown error. (ZR1 UKN 9301)"},
        {"empty in TSK read", false, "OtaAction_FirmwareCmd_KeyInjection_GetTSK", {}, "", 5,
         "Device response error (91-KeyInjection). "},
        {"empty in acquirer", false, "OtaAction_FirmwareCmd_ChangeToAcquirerMode", {}, "", 5,
         "Device cannot suppot OTA (0B01) or Cannot start OTA when card inserted."},
        {"0C7D RKEK", true, "OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash",
         {{"DF30", Value("0C7D")}, {"DF6F", Value("AA")}, {"DF72", Value("BB")}}, nullptr, -1, ""},
        {"0C7D no hash", true, "OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash",
         {{"DF30", Value("0C7D")}, {"DF6F", Value("AA")}}, nullptr, 5, "Cannot get RKEK."},
        {"0C83 no DE", true, "OtaAction_FirmwareCmd_EraseMemory", {{"DF30", Value("0C83")}}, nullptr, 5,
         "Failed to erase firmware memory."},
        {"0CBF 0A", true, "OtaAction_FirmwareCmd_CheckEncHexInfoString",
         {{"DF30", Value("0CBF")}, {"DE", Value("01")}, {"DF8322", Value("0A")}}, nullptr, 10,
         "The input config hex is not compatible with the device. (02)"},
        {"unknown DF30", true, "OtaAction_FirmwareCmd_EraseMemory", {{"DF30", Value("0C99")}}, nullptr, 5,
         "OTA controller do not recognize server data. Please update OTA controller (1)."},
        {"A3 not ok", false, "OtaAction_FirmwareCmd_SetTPEK", {}, "A30101010101", 5,
         "Failed to exchange TPEK. (ZR1 A301)"},
        {"8E fails in any step", false, "OtaAction_FirmwareCmd_GetEncK1", {}, "8E0301010101", 5,
         "Failed to inject PIN key. (ZR1 8E03)"},
        {"A0 05 sign MAC", false, "OtaAction_FirmwareCmd_KeyInjection_SignDUKPT_MAC", {}, "A00501010100", -1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        done.clear();
        delegate->calls.clear();
        begin(k.tlv);
        // Names the running step without sending its command, so each row tests the handling of
        // the reply by itself.
        controller->updateCurrentOtaActionCode(k.step);
        if (k.tlv) replyTlv(k.tlvReply);
        else replyZr0(k.zr0Reply);
        settle();
        // A reply leads to one of two outcomes and the other list has to stay empty: either the
        // step is done and the delegate hears nothing, or the operation ends and no step is
        // reported as done.
        if (k.result < 0) {
            EXPECT_EQ(done.size(), 1u);
            EXPECT_TRUE(delegate->calls.empty());
        } else {
            EXPECT_TRUE(done.empty());
            const auto call = ended();
            EXPECT_EQ(call.result, static_cast<unsigned>(k.result));
            EXPECT_EQ(call.message, k.message);
        }
        clearOperation();
    }
}

// 0C51 without DF73 in the acquirer step: 5 naming the code, and the service's session is left.
TEST_F(OTAStepTest, ModeReply_NoModeInAcquirerStep_FailsAndLogsOut) {
    begin(true);
    auto& ws = trovix::derovOTA_WebserviceController::sharedInstance();
    ws.startJsonWs("Login", {});
    const std::string login = R"({"ResponseCode": "0000", "LoginToken": "LT-7"})";
    // Feeds the login answer straight into the web service controller, so that a session with the
    // token LT-7 exists before the reader's reply fails the operation.
    ws.connectionDidReceiveData(platform::Bytes(login.begin(), login.end()));
    settle();
    controller->updateCurrentOtaActionCode("OtaAction_FirmwareCmd_ChangeToAcquirerMode");
    replyTlv({{"DF30", Value("0C51")}});
    const auto call = ended();
    EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_Failed);
    EXPECT_EQ(call.message, "Device cannot support OTA. (0C51)");
    ASSERT_EQ(requestsTo("Logout"), 1u);
    // The failure forgot the stored replies; the session is left with the token all the same.
    const auto body = http->requests().back().body.value_or(platform::Bytes{});
    EXPECT_NE(std::string(body.begin(), body.end()).find("LT-7"), std::string::npos);
}

// Keep-alive answers: after the web reply the web step is done; before it the next keep-alive; none out: ignored.
TEST_F(OTAStepTest, KeepAliveReply_ThreeCases) {
    struct Case {
        bool sent, received, waiting;
        std::size_t done, sends;
    };
    // Row one: the web answer is already in, so the keep-alive's reply completes the web step. Row
    // two: the web answer is still awaited, so another keep-alive goes out. Row three: no
    // keep-alive was sent, so the same mode reply changes nothing.
    const Case cases[] = {{true, true, false, 1, 0}, {true, false, true, 0, 1}, {false, false, true, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sent << k.received << k.waiting);
        done.clear();
        facade->commands.clear();
        begin(true);
        controller->updateCurrentOtaActionCode("OtaAction_WebService_GetOtaToken");
        controller->setBoolValueOfCompleteActionData("kKeepFwAliveData_IsSentFwAliveCmdAndWaitingResponse", k.sent, "");
        controller->setBoolValueOfCompleteActionData("kKeepFwAliveData_IsReceivedWsResponse", k.received, "");
        controller->setBoolValueOfCompleteActionData("kKeepFwAliveData_IsWaitingWsResponse", k.waiting, "");
        replyTlv({{"DF30", Value("0C51")}, {"DF73", Value("01")}});
        EXPECT_EQ(done.size(), k.done);
        EXPECT_EQ(facade->commands.size(), k.sends);
        EXPECT_TRUE(delegate->calls.empty());
        clearOperation();
    }
}

// Older-form CA blocks: block 1 of 3 asks for block 2; block 3 stores the certificate, then done or the next one.
TEST_F(OTAStepTest, CACertReply_Zr0Blocks_NextBlockThenNextCertificate) {
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        done.clear();
        facade->commands.clear();
        begin(false);
        set("FwData_numOfCACert", Value(count));
        controller->setTempDataIndex(1);
        controller->OtaAction_FirmwareCmd_GetCACert(true);
        // After 9907 the reply gives the number of blocks, this block's number, the data length
        // and the data: 03, 01, 01, 11. As 1 is below 3, the controller asks for block 2 of the
        // same certificate.
        replyZr0("990703010111");
        EXPECT_EQ(lastData(), "990601020101");
        replyZr0("990703020122");
        replyZr0("990703030133");
        EXPECT_EQ(controller->completeActionDataDict().text("FwData_CACert_01").valueOr(""), "112233");
        if (count == 1) EXPECT_EQ(done.size(), 1u);
        else EXPECT_EQ(lastData(), "990601010102");
        clearOperation();
    }
}

// TLV CA blocks: each certificate ends with an empty DF6C; a reader with two certificates gives both.
TEST_F(OTAStepTest, CACertReply_TlvTwoCertificates_BothStored) {
    begin(true);
    set("FwData_numOfCACert", Value(2));
    controller->setTempDataIndex(1);
    controller->OtaAction_FirmwareCmd_GetCACert(true);
    replyTlv({{"DF30", Value("0C77")}, {"DF6C", Value("AA")}, {"DF75", Value("0001")}});
    // This form gives no block total, so the reply without DF6C is what closes the certificate.
    // The block index still counts on to 0002 in that closing reply and starts again at 0001 for
    // the next certificate.
    replyTlv({{"DF30", Value("0C77")}, {"DF75", Value("0002")}});
    EXPECT_EQ(lastData(), "DD0400000000DF2F028C76DF740102DF75020001");
    replyTlv({{"DF30", Value("0C77")}, {"DF6C", Value("BB")}, {"DF75", Value("0001")}});
    replyTlv({{"DF30", Value("0C77")}, {"DF75", Value("0002")}});
    const Dictionary record = controller->completeActionDataDict();
    EXPECT_EQ(record.text("FwData_CACert_01").valueOr(""), "AA");
    EXPECT_EQ(record.text("FwData_CACert_02").valueOr(""), "BB");
    EXPECT_EQ(done.size(), 1u);
    EXPECT_TRUE(delegate->calls.empty());
}

// A skipped block index ends the transfer with 3 naming the missing block instead of a short certificate.
TEST_F(OTAStepTest, CACertReply_SkippedBlock_FailsNamingIt) {
    begin(false);
    set("FwData_numOfCACert", Value(1));
    controller->setTempDataIndex(1);
    controller->OtaAction_FirmwareCmd_GetCACert(true);
    replyZr0("990703010111");
    // Block 3 arrives where block 2 is due. Its number equals the total, so without the order
    // check it would look like the regular end, with 1133 as the certificate.
    replyZr0("990703030133");
    const auto call = ended();
    EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_DeviceCommError);
    EXPECT_EQ(call.message, "Device response error (missing block 2).");
    EXPECT_TRUE(done.empty());
}

// The older-form RKEK is done after its fourth block; its hash is joined from block 5 when numOfBlock equals BlockIndex.
TEST_F(OTAStepTest, RkekReply_Zr0_JoinedAfterLastBlock) {
    begin(false);
    controller->OtaAction_ZR0FwCmd_GetEncRKEK(true);
    // Each reply holds block i with one data byte, A1 to A4. The third byte is 00, so no total is
    // given here and the end comes from the fixed count of four. The first request plus one after
    // each of the first three replies makes the four commands expected.
    for (int i = 1; i <= 4; ++i) replyZr0("9C0100" + std::string("0") + std::to_string(i) + "01A" + std::to_string(i));
    EXPECT_EQ(facade->commands.size(), 4u);
    EXPECT_EQ(controller->completeActionDataDict().text("FwData_EncRKEK").valueOr(""), "A1A2A3A4");
    controller->updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_GetEncRKEKHash:");
    controller->OtaAction_ZR0FwCmd_GetEncRKEKHash(true);
    // Hash replies do give a total: 06 with block 05, then 06 with block 06. The two numbers agree
    // in the second reply, which ends the hash, and the stored value starts at block 5.
    replyZr0("9C01060501B5");
    replyZr0("9C01060601B6");
    EXPECT_EQ(controller->completeActionDataDict().text("FwData_EncRKEKHash").valueOr(""), "B5B6");
    EXPECT_EQ(done.size(), 2u);
}

// TLV firmware block replies: "00" sends the next block until the last; a failure names block, count, DE and detail.
TEST_F(OTAStepTest, FirmwareBlockReply_Tlv_NextBlockOrDetailedFailure) {
    begin(true);
    // 120 blocks of 512 bytes with 120 MACs of 8 bytes, so that the lists match and the failure
    // below comes well before the last block.
    image("kWsData_EncFwDict_CmdP1_FWorSetting",
          Dictionary{{"WsData_EncFW", Value(repeat("00", 120 * 512))},
                     {"WsData_FWBlockMAC", Value(repeat("11", 120 * 8))}, {"WsData_FWType", Value("4")}});
    controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
    for (int i = 0; i < 4; ++i) replyTlv({{"DF30", Value("0C85")}, {"DE", Value("00")}});
    EXPECT_EQ(facade->commands.size(), 5u);
    // The index counts from 1 and names the block now waiting for its answer: the first call sent
    // block 1 and four good replies brought it to 5.
    EXPECT_EQ(controller->tempBlockIndex(), 5);
    replyTlv({{"DF30", Value("0C85")}, {"DE", Value("01")}, {"DF8322", Value("07")}});
    const auto call = ended();
    EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_Failed);
    // The parts in brackets are the block that failed, 5, the number of blocks, 120, and the DE
    // value 01 joined with the DF8322 detail 07.
    EXPECT_EQ(call.message, "Failed to send encrypted firmware to device. (5_120_0107)");
}

// ---------------------------------------------------------------- link events

// An unplugged audio reader stops the update only over the audio jack; the protocol controller's immediate stop
// that follows adds no second end.
TEST_F(OTAStepTest, UpdateConnectionStatus_Unplugged_StopsOnlyOverAudio) {
    begin(true);
    controller->updateCurrentOtaActionCode("OtaAction_FirmwareCmd_EraseMemory");
    // Mode 3 stands for a link other than the audio jack, so the unplugged event has no effect.
    // With mode 1 set below, the plugged event still changes nothing, and the unplugged one is
    // what ends the update.
    facade->commMode = 3;
    controller->updateConnectionStatus(Dictionary{{"status", Value("onAudioUnplugged")}});
    settle();
    EXPECT_TRUE(delegate->calls.empty());
    facade->commMode = 1;
    controller->updateConnectionStatus(Dictionary{{"status", Value("onAudioPlugged")}});
    settle();
    EXPECT_TRUE(delegate->calls.empty());
    controller->updateConnectionStatus(Dictionary{{"status", Value("onAudioUnplugged")}});
    // Called with no settle in between, so the second stop arrives before the first end has been
    // awaited. One call with the unplugged text shows that the first reason is kept.
    controller->instantStopOtaAction();
    const auto call = ended();
    EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_Stopped);
    EXPECT_EQ(call.message, "Device unplugged, OTA process has been stopped.");
}

// A session error stops a running update like stop; while idle it does nothing.
TEST_F(OTAStepTest, HandleSessionError_BusyOrIdle_StopsOnlyBusy) {
    controller->handleSessionError(Dictionary{{"ZAZezovaSessionError", Value(3)}});
    // Gives a wrongly started stop time to come through before the empty list is checked; the busy
    // case below gets the same two seconds.
    scheduler->runFor(2s);
    EXPECT_TRUE(delegate->calls.empty());
    controller->startRemoteFirmwareUpdateWithData(credentials());
    settle();
    controller->handleSessionError(Dictionary{{"ZAZezovaSessionError", Value(3)}});
    scheduler->runFor(2s);
    const auto call = ended();
    EXPECT_EQ(call.result, trovix::ZAZezovaOTAResult_Stopped);
    // The stop has to bring the controller back to idle as well as report the end.
    EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
}

}  // namespace
