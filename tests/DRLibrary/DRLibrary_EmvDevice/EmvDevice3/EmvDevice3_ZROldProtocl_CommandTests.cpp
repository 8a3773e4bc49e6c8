// The ZodeRer0 host commands as the protocol controller forwards them: the
// legacy payload of each, the chunked transfers, the amount in its answer and
// preset forms, amount input and print blocks, and the argument errors that
// send nothing; over the test Bluetooth classic link.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/ZodeRer0TestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"

namespace oldtest {
namespace {

using platform::Array;

class ZodeRer0CommandTest : public ZodeRer0Fixture {
protected:
    void SetUp() override {
        ZodeRer0Fixture::SetUp();
        bindZodeRer(2);
    }
    // What one request wrote (long frames go in paced blocks), the exchange ended afterwards.
    std::vector<std::string> sent(const std::function<void()>& call) {
        accessory->writes.clear();
        call();
        scheduler->runFor(1s);
        auto out = commands();
        clear();
        return out;
    }
};

// Every host command leaves as its exact legacy payload: one row per request.
TEST_F(ZodeRer0CommandTest, Commands_Table_ExactPayloads) {
    const std::string tlvParts = "DF7F01";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string frame;
    };
    const std::vector<Case> cases = {
        {"device information", [&] { perform("getDeviceInfo"); }, "08:10"},
        {"check card Swipe", [&] { perform("checkCard:", Dictionary{{"checkCardMode", 224}}); }, "7A:1002"},
        {"check card Insert", [&] { perform("checkCard:", Dictionary{{"checkCardMode", 228}}); }, "7A:1001"},
        {"check card SwipeOrInsert", [&] { perform("checkCard:", Dictionary{{"checkCardMode", 225}}); }, "7A:10"},
        {"check card Tap", [&] { perform("checkCard:", Dictionary{{"checkCardMode", 230}}); }, "7A:10"},
        {"cancel check card", [&] { perform("cancelCheckCard"); }, "7E:10"},
        {"EMV card data", [&] { perform("getEmvCardData"); }, "2C:10"},
        {"forced disconnect", [&] { perform("forceDisconnectBTv2_OldCmdFormat"); }, "60:10"},
        {"application index 0", [&] { zrData().setNumOfApplicationList(2); perform("selectApplication:", Value(0)); }, "06:01"},
        {"cancel application", [&] { perform("cancelSelectApplication"); }, "06:00"},
        {"connectivity YES", [&] { perform("sendServerConnectivity:", Value(true)); }, "0C:00"},
        {"connectivity NO", [&] { perform("sendServerConnectivity:", Value(false)); }, "0C:01"},
        {"final confirmation YES", [&] { perform("sendFinalConfirmResult:", Value(true)); }, "24:00"},
        {"final confirmation NO", [&] { perform("sendFinalConfirmResult:", Value(false)); }, "24:01"},
        {"ID check YES", [&] { perform("sendVerifyIDResult:", Value(true)); }, "44:00"},
        {"ID check NO", [&] { perform("sendVerifyIDResult:", Value(false)); }, "44:01"},
        {"online result", [&] { perform("sendOnlineProcessResult:", Value("8A023030")); }, "12:8A023030"},
        {"online result empty", [&] { perform("sendOnlineProcessResult:", Value("")); }, "12:"},
        {"PIN entry", [&] { perform("startPinEntry:", Value(bytesFromHex("DF6101"))); }, "70:10DF6101"},
        {"PIN bypass", [&] { perform("bypassPinEntry"); }, "0A:FF"},
        {"PIN cancel", [&] { perform("cancelPinEntry"); }, "0A:FE"},
        {"power on", [&] { perform("powerOnIcc"); }, "26:10"},
        {"power off", [&] { perform("powerOffIcc"); }, "28:10"},
        {"APDU 65535", [&] { perform("sendApdu:apduLength:", Dictionary{{"apdu", "00A4"}, {"apduLength", 65535}}); },
         "78:FFFF00A4"},
        {"APDU PKCS#7", [&] { perform("sendApduWithPkcs7Padding:", Value("00A4")); }, "78:000000A4"},
        {"session key with data", [&] { perform("injectSessionKey:", Dictionary{{"data", "ABCD"}}); }, "A2:10DF827D02ABCD"},
        {"session key without data",
         [&] { perform("injectSessionKey:", Dictionary{{"encSK", "00112233"}, {"kcv", "AABB"}, {"index", 3}}); },
         "90:10A80001010703" "00112233" "AABB"},
        {"key exchange", [&] { perform("keyExchange:", Value(bytesFromHex("DF827D0101"))); }, "A0:10DF827D0101"},
        {"CAPK list", [&] { perform("getCAPKList"); }, "6E:10"},
        {"CAPK detail", [&] { perform("getCAPKDetail:", Value(bytesFromHex("DF0101"))); }, "64:10DF0101"},
        {"CAPK location", [&] { perform("findCAPKLocation:", Value(bytesFromHex("9F0601"))); }, "66:109F0601"},
        {"EMV report list", [&] { perform("getEmvReportList"); }, "6A:10"},
        {"EMV report", [&] { perform("getEmvReport:", Value(bytesFromHex("DF0201"))); }, "6C:10DF0201"},
        {"read setting", [&] { perform("readTerminalSetting:", Value("9F1A")); }, "48:109F1A"},
        {"phone number", [&] { perform("startGetPhoneNumber"); }, "72:"},
        {"cancel phone number", [&] { perform("cancelGetPhoneNumber"); }, "74:02"},
        {"update", [&] { perform("zodeRer0Ota:", Value("0102")); }, "90:100102"},
        {"cancel amount", [&] { perform("cancelSetAmount"); }, "04:F4"},
        {"disable amount input", [&] { perform("disableInputAmount"); }, "5C:1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent(c.call), (std::vector<std::string>{c.frame}));
    }
    // The plain APDU clears the PKCS#7 flag, the padded one sets it.
    sent([&] { perform("sendApduWithPkcs7Padding:", Value("00A4")); });
    EXPECT_TRUE(zrData().isSendApduWithPkcs7());
    sent([&] { perform("sendApdu:apduLength:", Dictionary{{"apdu", "00A4"}, {"apduLength", 2}}); });
    EXPECT_FALSE(zrData().isSendApduWithPkcs7());
    EXPECT_TRUE(zrRecorder->calls.empty());
}

// The check-card modes set the swipe flag (Swipe), clear it (Insert, SwipeOrInsert) or leave it (Tap); both card
// reads expect blocks anew; an application answer clears the offered count.
TEST_F(ZodeRer0CommandTest, CheckCard_ModesAndCardReads_StateForReceivePath) {
    const std::vector<std::tuple<int, bool, bool>> cases = {
        {224, false, true}, {228, true, false}, {225, true, false}, {230, true, true}, {230, false, false}};
    for (const auto& [mode, before, after] : cases) {
        SCOPED_TRACE(mode);
        zrData().setIsWaitingForCardInSwipeMode(before);
        zrData().setCurrCmdBlockNum_OldProtocol(3);
        zr->checkCard(Dictionary{{"checkCardMode", mode}});
        EXPECT_EQ(zrData().isWaitingForCardInSwipeMode(), after);
        EXPECT_EQ(zrData().currCmdBlockNum_OldProtocol(), -10000);
        clear();
    }
    zrData().setCurrCmdBlockNum_OldProtocol(3);
    zr->getEmvCardData();
    EXPECT_EQ(zrData().currCmdBlockNum_OldProtocol(), -10000);
    clear();
    zrData().setNumOfApplicationList(3);
    zr->cancelSelectApplication();
    EXPECT_EQ(zrData().numOfApplicationList(), 0);
}

// Start EMV: the option byte, then the TLV parts the firmware takes: none below 3.56, the timeout on 3.56 and
// 3.57, every part present in order from 3.58.
TEST_F(ZodeRer0CommandTest, StartEmv_FirmwareVersions_PartsByVersion) {
    const Dictionary parts{{"timeoutTlvData", bytesFromHex("DF0101")},
                           {"voidOrRefundTlvData", bytesFromHex("DF0202")},
                           {"amountTlvData", bytesFromHex("9F0201")},
                           {"cardSchemeData", bytesFromHex("DF0303")}};
    const std::vector<std::tuple<const char*, int, std::string>> cases = {
        {"03.55", 37, "86:1001"},
        {"03.57", 36, "86:1000DF0101"},
        {"03.58", 37, "86:1001DF0101DF02029F0201DF0303"},
        {"03.58", 99, "86:1000DF0101DF02029F0201DF0303"},
    };
    for (const auto& [version, option, frame] : cases) {
        SCOPED_TRACE(version);
        zrData().setUnifiedDeviceInfo("firmwareVersion", version);
        EXPECT_EQ(sent([&, &emvOption = option] {
                      perform("startEmvWithData:tlvDataDict:",
                              Dictionary{{"emvStartDataDict", Dictionary{{"emvOption", emvOption}}}, {"tlvDataDict", parts}});
                  }),
                  (std::vector<std::string>{frame}));
    }
}

// A terminal setting of 240 hex digits goes as its 120 bytes after 10.
TEST_F(ZodeRer0CommandTest, UpdateTerminalSetting_240Digits_120Bytes) {
    const std::string tlv = "DF01" "76" + std::string(234, '5');
    ASSERT_EQ(tlv.size(), 240u);
    EXPECT_EQ(sent([&] { perform("updateTerminalSetting:", Value(tlv)); }), (std::vector<std::string>{"46:10" + tlv}));
}

// Bad arguments are refused before the gate with the texts as stated: nothing sent, the command in flight left
// as it was, and the state Idle where the command says so.
TEST_F(ZodeRer0CommandTest, ArgumentErrors_Table_RefusedNothingSent) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string report;
        bool idle;
    };
    const std::string tooLong((255 * 480) + 1, 'A');
    const std::vector<Case> cases = {
        {"application index = count",
         [&] { zrData().setNumOfApplicationList(2); zr->selectApplication(2); },
         "error 52 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange 06", true},
        {"application index negative", [&] { zr->selectApplication(-1); },
         "error 52 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange 06", true},
        {"APDU length 65536", [&] { zr->sendApdu("00A4", 65536); },
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
        {"APDU odd", [&] { zr->sendApdu("00A", 2); },
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
        {"online result odd", [&] { zr->sendOnlineProcessResult("8A0"); },
         "error 53 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"online result not hex", [&] { zr->sendOnlineProcessResult("8G"); },
         "error 53 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"update odd", [&] { zr->zodeRer0Ota("010"); },
         "error 53 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"setting without TLV", [&] { zr->updateTerminalSetting(""); },
         "error 52 ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", false},
        {"encrypt data too long", [&] { zr->encryptData(tooLong); },
         "error 53 ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", true},
        {"encrypt data not hex", [&] { zr->encryptData("XY"); },
         "error 53 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", true},
        {"CAPK too long", [&] { zr->updateCAPK(Bytes((255 * 240) + 1, 0x01)); },
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", true},
        {"session key, three keys",
         [&] { zr->injectSessionKey(Dictionary{{"encPinKey", "00"}, {"encDataKey", "11"}, {"encMacKey", "22"}}); },
         "error 50 ErrorType_InvalidInput: This reader takes a session key with data, or with encSK, kcv and index.",
         false},
        {"print not bytes", [&] { zr->ZR0_sendPrintData(Value("text")); },
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Not array of NSData.", true},
        {"print empty", [&] { zr->ZR0_sendPrintData(Value(Bytes{})); },
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Receipt data length is zero.", true},
        {"print too long", [&] { zr->ZR0_sendPrintData(Value(Bytes((255 * 240) + 1, 0x20))); },
         "error 53 EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        zr->setCommandInFlight("kCmdSet_GetDeviceInfo_0x08", {0x10});
        waiting();
        c.call();
        scheduler->runFor(5s);
        EXPECT_TRUE(commands().empty());
        EXPECT_EQ(recorder->take(), (std::vector<std::string>{c.report}));
        EXPECT_EQ(zrData().currCmdName(), "kCmdSet_GetDeviceInfo_0x08");
        EXPECT_EQ(state(), c.idle ? EmvDevice3_MainController::kState_Idle
                                  : EmvDevice3_MainController::kState_WaitingForResponse);
    }
}

// A forwarded request without the input it takes ends with 50 through the protocol controller, nothing sent.
TEST_F(ZodeRer0CommandTest, Perform_MissingInput_50NothingSent) {
    auto facade = std::make_shared<emvtest::RecordingDelegate>();
    main->setDelegate(facade);
    for (const char* op : {"checkCard:", "selectApplication:", "sendApdu:apduLength:", "encryptData:", "setAmount:"}) {
        SCOPED_TRACE(op);
        EXPECT_TRUE(sent([&] { perform(op, Value()); }).empty());
    }
    scheduler->runFor(1s);
    const auto errors = facade->errors();
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0].first, 50);
    EXPECT_EQ(errors[0].second, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Missing input for checkCard.");
    main->setDelegate({});
}

// Chunked encryption: 480 digits are one chunk; 481 two, the second one byte with a leading zero nibble;
// 255 x 480 go in 255 chunks; each chunk goes when asked for, nothing after the last.
TEST_F(ZodeRer0CommandTest, EncryptData_Chunks_CountIndexAndNext) {
    const std::string full(480, '5');
    EXPECT_EQ(sent([&] { perform("encryptData:", Value(full)); }), (std::vector<std::string>{"42:100101" + full}));
    EXPECT_EQ(zrData().currSendEncryptDataIndex(), 1);
    EXPECT_EQ(zrData().tempEncryptDataResult(), "");

    EXPECT_EQ(sent([&] { zr->encryptData(full + "6"); }), (std::vector<std::string>{"42:100201" + full}));
    EXPECT_EQ(sent([&] { zr->sendCommand_encryptData(2); }), (std::vector<std::string>{"42:10020206"}));
    EXPECT_TRUE(sent([&] { zr->sendCommand_encryptData(3); }).empty());

    std::string most;
    for (int i = 0; i < 255; ++i) most += full;
    const auto first = sent([&] { zr->encryptData(most); });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].substr(0, 9), "42:10FF01");
    EXPECT_EQ(zrData().tempEncryptDataInputArray().size(), 255u);
    EXPECT_EQ(sent([&] { zr->sendCommand_encryptData(255); }).at(0).substr(0, 9), "42:10FFFF");
}

// A CAPK record goes in chunks too; each accepted chunk sends the next, the last one's acceptance nothing more.
TEST_F(ZodeRer0CommandTest, UpdateCapk_AcceptedChunk_SendsNext) {
    const Bytes record(241, 0x5A);
    const std::string chunk1 = platform::hexFromBytes(Bytes(240, 0x5A));
    perform("updateCAPK:", Value(record));
    scheduler->runFor(1s);
    EXPECT_EQ(commands(), (std::vector<std::string>{"68:100201" + chunk1}));
    accessory->writes.clear();
    receive(0xF1, Bytes{0x68, 0x00});
    scheduler->runFor(300ms);
    EXPECT_EQ(commands(), (std::vector<std::string>{"68:1002025A"}));
    accessory->writes.clear();
    receive(0xF1, Bytes{0x68, 0x00});
    scheduler->runFor(300ms);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(zrData().currSendEncryptDataIndex(), 3);
}

// ---------------------------------------------------------------- amounts

Dictionary amount(const char* text, const char* currency, int type, Array characters = {}) {
    Dictionary d{{"amount", text}, {"currencyCode", currency}, {"transactionType", type}, {"currencyExponent", 4}};
    if (!characters.empty()) d.set("currencyCharacters", characters);
    return d;
}

// The answer to the reader's amount request: the amount part alone for version 0, with the exponent and the
// currency characters for version 1; before the reader asks, 0x7C with 10 and the preset kept in both forms.
TEST_F(ZodeRer0CommandTest, SetAmount_AnswerAndPreset_Payloads) {
    const std::string part = "000000001250" "000000000000" "0840" "04";
    const std::string glyph = trovix::EmvDevice3_Amount::getCurrencyCharacterHexString(158);
    ASSERT_EQ(glyph.size(), 32u);
    struct Case {
        const char* name;
        int version;
        Array characters;
        std::string frame;
    };
    const std::vector<Case> cases = {
        {"version 0", 0, {}, "04:" + part},
        {"version 1, one character", 1, {Value(158)}, "04:" + part + "02" "01" + glyph},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        zrData().setCurrReceivedCmdName("kCmdSet_SetAmount_0x05");
        zrData().setIsRequestSetAmountByDevice(true);
        zrData().setSetAmountCommandFormatVersion(c.version);
        bool accepted = false;
        EXPECT_EQ(sent([&] { accepted = zr->setAmount(amount("12,50", "840", 102, c.characters)); }),
                  (std::vector<std::string>{c.frame}));
        EXPECT_TRUE(accepted);
        EXPECT_FALSE(zrData().isRequestSetAmountByDevice());
        EXPECT_TRUE(zrData().presetAmountCmdData().empty());
    }
    // The amount checks read a "," before a "." as grouping: so does the payload.
    clear();
    zrData().setCurrReceivedCmdName("kCmdSet_SetAmount_0x05");
    zrData().setIsRequestSetAmountByDevice(true);
    zrData().setSetAmountCommandFormatVersion(0);
    EXPECT_EQ(sent([&] { zr->setAmount(amount("1,000.50", "840", 102)); }),
              (std::vector<std::string>{"04:000000100050" "000000000000" "0840" "04"}));

    clear();
    EXPECT_EQ(sent([&] { perform("setAmount:", amount("12,50", "840", 102)); }), (std::vector<std::string>{"7C:10"}));
    EXPECT_EQ(platform::hexFromBytes(zrData().presetAmountCmdData()), part);
    EXPECT_EQ(platform::hexFromBytes(zrData().presetAmountCmdDataWithCurrencyCharacters()), part + "02" "00");
}

// The reader's amount request is answered with 0x04 and the amount also when another reader frame (a display
// message) came after it.
TEST_F(ZodeRer0CommandTest, SetAmount_AskedThenDisplayMessage_AnsweredWith04) {
    receive(0x05, {0x00});
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"requestSetAmount"}));
    receive(0x21, {0x08});
    scheduler->runFor(50ms);
    EXPECT_EQ(sent([&] { zr->setAmount(amount("12,50", "840", 102)); }),
              (std::vector<std::string>{"04:000000001250" "000000000000" "0840" "04"}));
    EXPECT_FALSE(zrData().isRequestSetAmountByDevice());
}

// The amount digits by currency and type: no minor units for 392, cash-back only for Cashback, nothing for
// Inquiry, 0 accepted for Void; a cash-back of 0 on Cashback is refused by the amount check, Idle, nothing sent.
TEST_F(ZodeRer0CommandTest, SetAmount_CurrencyAndType_AmountDigits) {
    const auto withCashback = [](Dictionary d, const char* cashback) {
        d.set("cashbackAmount", cashback);
        return d;
    };
    const std::vector<std::tuple<const char*, Dictionary, std::string>> cases = {
        {"yen", amount("1000", "392", 102), "000000001000" "000000000000" "0392"},
        {"void 0", amount("0", "840", 109), "000000000000" "000000000000" "0840"},
        {"cash-back", withCashback(amount("10.00", "840", 104), "2.50"), "000000001000" "000000000250" "0840"},
        {"inquiry", amount("0", "840", 105), "000000000000" "000000000000" "0840"},
    };
    for (const auto& [name, request, digits] : cases) {
        SCOPED_TRACE(name);
        clear();
        zrData().setCurrReceivedCmdName("kCmdSet_SetAmount_0x05");
        zrData().setIsRequestSetAmountByDevice(true);
        const auto frames = sent([&, &amountRequest = request] { EXPECT_TRUE(zr->setAmount(amountRequest)); });
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].substr(0, 3 + digits.size()), "04:" + digits);
    }
    clear();
    waiting();
    bool accepted = true;
    EXPECT_TRUE(sent([&] { accepted = zr->setAmount(withCashback(amount("10.00", "840", 104), "0")); }).empty());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(state(), EmvDevice3_MainController::kState_Idle);
}

// Amount input: currency code, exponent and characters, then the input type byte from firmware 3.34 on.
TEST_F(ZodeRer0CommandTest, EnableInputAmount_FirmwareVersions_TypeByteFrom334) {
    const Dictionary request{{"currencyCode", "840"}, {"amountInputType", 10}, {"currencyExponent", 3}};
    zrData().setUnifiedDeviceInfo("firmwareVersion", "03.33");
    EXPECT_EQ(sent([&] { perform("enableInputAmount:", request); }), (std::vector<std::string>{"5C:1000084002" "00"}));
    zrData().setUnifiedDeviceInfo("firmwareVersion", "03.34");
    EXPECT_EQ(sent([&] { perform("enableInputAmount:", request); }), (std::vector<std::string>{"5C:1000084002" "00" "01"}));
}

// Print data: 240 bytes are one block; 241 two of 240 and 1; each further block goes when asked for.
TEST_F(ZodeRer0CommandTest, PrintData_Blocks_240And241Bytes) {
    const Bytes full(240, 0x41);  // no byte the link escapes
    EXPECT_EQ(sent([&] { perform("ZR0_sendPrintData:", Value(full)); }),
              (std::vector<std::string>{"5E:100101" + platform::hexFromBytes(full)}));
    Bytes more = full;
    more.push_back(0x42);
    EXPECT_EQ(sent([&] { zr->ZR0_sendPrintData(Value(more)); }),
              (std::vector<std::string>{"5E:100201" + platform::hexFromBytes(full)}));
    EXPECT_EQ(zrData().currSendPrinterSplittedDataIndex(), 1);
    EXPECT_EQ(sent([&] { zr->ZR0_sendCommand_sendPrintData(2); }), (std::vector<std::string>{"5E:10020242"}));
    EXPECT_TRUE(sent([&] { zr->ZR0_sendCommand_sendPrintData(3); }).empty());
}

// The confirm-amount report comes 0.3 s after the last of several requests for it, once.
TEST_F(ZodeRer0CommandTest, ConfirmAmount_Repeated_OnceAfterLast) {
    controller->addToThread(*zr, trovix::CH3_GenericChannelController::kSendAndDecodeThreadName, "triggerCallback_onZodeRer0RequestConfirmAmount");
    scheduler->runFor(10ms);
    recorder->take();
    const auto start = scheduler->now();
    zr->performSelector_onZodeRer0RequestConfirmAmount();
    scheduler->runFor(200ms);
    zr->performSelector_onZodeRer0RequestConfirmAmount();
    scheduler->runFor(1s);
    ASSERT_EQ(recorder->calls, (std::vector<std::string>{"requestConfirmAmount"}));
    EXPECT_NEAR(channeltest::secondsSince(start, recorder->times[0]), 0.5, 0.01);
}

}  // namespace
}  // namespace oldtest
