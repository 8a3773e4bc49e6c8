// The ZodeRer0 result decoders: every reply or request the receive path
// dispatches, decoded from its fixed positions into one delegate call, on the
// main queue or through the delayed dispatchers; frames as the channel hands
// them over, the host's sends as written on the test Bluetooth classic link.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/ZodeRer0TestSupport.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

namespace oldtest {
namespace {

constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes oneBlock(const Bytes& data) { return cat({{0x01, 0x01}, data}); }

class ZodeRer0ResultTest : public ZodeRer0Fixture {
protected:
    void SetUp() override {
        ZodeRer0Fixture::SetUp();
        bindZodeRer(2);
    }
    void inFlight(const std::string& name, const Bytes& payload = {0x10}) {
        clear();
        ASSERT_TRUE(send(*zr, name, payload));
        scheduler->runFor(200ms);
        accessory->writes.clear();
        waiting();
    }
    // One frame from the reader, and what it reported within `wait`.
    std::vector<std::string> frame(int cmdID, const Bytes& payload, std::chrono::milliseconds wait = 50ms) {
        receive(cmdID, payload);
        scheduler->runFor(wait);
        return recorder->take();
    }
    using Lines = std::vector<std::string>;
};

// ---------------------------------------------------------------- card and EMV flow

// Check-card results as data: bytes 0 to 7 (5 and 6 swapped), the cancel, the key error and unknown values.
TEST_F(ZodeRer0ResultTest, CheckCardResult_Table_AsReported) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "checkCardResult 38"}, {1, "checkCardResult 39"}, {2, "checkCardResult 40"}, {3, "checkCardResult 41"},
        {5, "checkCardResult 44"}, {6, "checkCardResult 43"}, {10, "cancelCheckCard YES"},
        {11, "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - Key Error (ZR-01-0B)"},
        {0x20, "error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status (ZR-01-20)"},
    };
    for (const auto& [readerByte, report] : cases) {
        SCOPED_TRACE(readerByte);
        inFlight("kCmdSet_CheckCardStatus_0x7A");
        EXPECT_EQ(frame(0x7B, oneBlock({static_cast<std::uint8_t>(readerByte)})), (Lines{report}));
        EXPECT_EQ(state(), kIdle);
    }
    inFlight("kCmdSet_CheckCardStatus_0x7A");
    EXPECT_EQ(frame(0x7B, oneBlock({})), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 7B"}));
}

// A card check ends once whatever comes within the 0.2 s before its card wait starts: a result arriving at once
// is not timed out later, and a cancel sent at once keeps its own resends and outcome.
TEST_F(ZodeRer0ResultTest, CheckCard_ResultOrCancelBeforeCardWait_EndsOnce) {
    inFlight("kCmdSet_CheckCardStatus_0x7A");
    receive(0xF1, Bytes{0x7A, 0x00});
    EXPECT_EQ(frame(0x7B, oneBlock({0x01})), (Lines{"checkCardResult 39"}));
    scheduler->runFor(200s);
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(state(), kIdle);

    inFlight("kCmdSet_CheckCardStatus_0x7A");
    receive(0xF1, Bytes{0x7A, 0x00});
    scheduler->runFor(50ms);
    zr->cancelCheckCard();
    scheduler->runFor(30s);  // the reader never answers the cancel
    EXPECT_EQ(recorder->take(), (Lines{"cancelCheckCard NO"}));
    std::size_t cancels = 0;
    for (const auto& c : commands()) cancels += c == "7E:10";
    EXPECT_EQ(cancels, 8u);
}

// A swipe, a swiped card's PIN, a session key and a session-enciphered frame write none of their secrets to the log.
TEST_F(ZodeRer0ResultTest, Secrets_NoLogLine) {
    auto log = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(log);
    SimulatedZodeRerReader::Swipe swipe;
    inFlight("kCmdSet_CheckCardStatus_0x7A");
    const auto raw = SimulatedReaderCodec::unstuff(SimulatedZodeRerReader::checkCardResult(4, SimulatedZodeRerReader::swipePacket(swipe)));
    EXPECT_EQ(frame(0x7B, SimulatedReaderCodec::parseC05(*raw)->data), (Lines{"checkCardResult 42 card"}));

    const std::string epb = "8877665544332211", pinKsn = "FFFF9876543210E00011";
    inFlight("kCmdSet_EnteringPinForSwipeCard_0x70", bytesFromHex("105A085413330000004444"));
    EXPECT_EQ(frame(0x71, bytesFromHex("00" + epb + pinKsn)), (Lines{"pinResult 198 '" + epb + "' '" + pinKsn + "'"}));

    const std::string encSK = "00112233445566778899AABBCCDDEEFF", kcv = "C0FFEE";
    clear();
    zr->injectSessionKey(Dictionary{{"encSK", encSK}, {"kcv", kcv}, {"index", 1}});
    scheduler->runFor(300ms);
    ASSERT_EQ(commands().size(), 1u);

    // The session handshake with the vendor token, then a frame under the session token it gave.
    auto& session = trovix::EmvDevice3_SessionTokenUtility::sharedInstance();
    const std::string vendor = "0F1E2D3C4B5A6978";
    const Bytes random = bytesFromHex("1122334455667788");
    clear();
    session.clearSessionTokenData("test");
    session.setCurrentVendorToken(vendor, "test");
    session.setCurrentSessionMode("00", "test");
    main->setInit0x50Or0x5001Flag("kEmvDevice3_init0x51_isRequestingSessionToken", true, "test");
    receive(0x53, SimulatedReaderCodec::parseC05(*SimulatedReaderCodec::unstuff(
                      SimulatedZodeRerReader::sessionReply(bytesFromHex(vendor), random, "00")))->data);
    scheduler->runFor(50ms);
    EXPECT_EQ(recorder->take(), (Lines{"sessionInitialized"}));
    const std::string token = session.getCurrentSessionToken("test"), info = "000C0102030405060000101A";
    ASSERT_EQ(token, platform::hexFromBytes(SimulatedZodeRerReader::sessionToken(bytesFromHex(vendor), random)));
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    const auto enciphered = SimulatedReaderCodec::parseC05(
        *SimulatedReaderCodec::unstuff(SimulatedZodeRerReader::enciphered(0x09, bytesFromHex(info), bytesFromHex(token))));
    receive(enciphered->cmdID, enciphered->data, enciphered->status);
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->take(), (Lines{"deviceInfo"}));
    session.clearSessionTokenData("test");
    platform::Log::removeDestination(log);

    ASSERT_FALSE(log->lines().empty());  // the exchanges were logged
    const std::vector<std::string> secrets = {swipe.ksn, "541333", swipe.name, "31313131", "32323232", epb, pinKsn,
                                              "5413330000004444", encSK, kcv, vendor, token, info};
    for (const auto& line : log->lines())
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// A swipe reaches the app without the cardholder name and the track lengths; a 4-character service code is cut
// to its last 3; an undecodable packet resets with its error text.
TEST_F(ZodeRer0ResultTest, CheckCardResult_Swipe_CardDataForApp) {
    SimulatedZodeRerReader::Swipe swipe;
    for (int readerByte : {4, 7}) {
        SCOPED_TRACE(readerByte);
        inFlight("kCmdSet_CheckCardStatus_0x7A");
        recorder->dictionaries.clear();
        const auto raw = SimulatedReaderCodec::unstuff(
            SimulatedZodeRerReader::checkCardResult(static_cast<std::uint8_t>(readerByte), SimulatedZodeRerReader::swipePacket(swipe)));
        const auto f = SimulatedReaderCodec::parseC05(*raw);
        EXPECT_EQ(frame(0x7B, f->data), (Lines{readerByte == 4 ? "checkCardResult 42 card" : "checkCardResult 45 card"}));
        ASSERT_EQ(recorder->dictionaries.size(), 1u);
        const Dictionary& card = recorder->dictionaries[0];
        for (const char* key : {"cardHolderName", "cardholderName", "track1length", "track2length", "track3length"})
            EXPECT_FALSE(card.contains(key)) << key;
        EXPECT_EQ(card.textOr("ksn"), swipe.ksn);
        EXPECT_EQ(card.textOr("serviceCode"), "201");
        EXPECT_EQ(card.textOr("maskedPAN").substr(0, 6), "541333");
        EXPECT_TRUE(historyIDs().empty());
    }
    const Dictionary cut = ZR::cardDataForApp(Dictionary{{"serviceCode", "0201"}, {"cardHolderName", "A"}, {"track2length", "37"}});
    EXPECT_EQ(cut, (Dictionary{{"serviceCode", "201"}}));
    EXPECT_EQ(ZR::cardDataForApp(Dictionary{{"serviceCode", "20"}}), (Dictionary{{"serviceCode", "20"}}));

    for (const auto& [packet, text] : std::vector<std::pair<Bytes, std::string>>{
             {bytesFromHex("600001"), "CRCError"}, {bytesFromHex("99"), "Unknown track data format"}}) {
        SCOPED_TRACE(text);
        inFlight("kCmdSet_CheckCardStatus_0x7A");
        EXPECT_EQ(frame(0x7B, oneBlock(cat({{0x04}, packet}))),
                  (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - " + text}));
        EXPECT_TRUE(zrData().currCmdName().empty());
    }
}

// Application records, each a reply of its own: 1 (count 3), 2, 3 give two names once after record 3; a
// repeated record is dropped; record 1 of count 1 never completes; an undecodable record resets with 59.
TEST_F(ZodeRer0ResultTest, ApplicationRecords_CountThree_TwoNamesOnce) {
    const auto record = [](int count, int index, const std::string& name) {
        Bytes b{static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(index)};
        b.insert(b.end(), name.begin(), name.end());
        return oneBlock(b);
    };
    inFlight("kCmdSet_StartEMV_0x86");
    EXPECT_TRUE(frame(0x07, record(3, 1, "ignored")).empty());
    EXPECT_TRUE(frame(0x07, record(3, 2, std::string("VISA") + '\0' + "junk")).empty());
    EXPECT_TRUE(frame(0x07, record(3, 2, "VISA")).empty());
    EXPECT_EQ(frame(0x07, record(3, 3, std::string(45, 'M'))), (Lines{"applications VISA " + std::string(40, 'M')}));
    EXPECT_EQ(zrData().numOfApplicationList(), 3);
    EXPECT_EQ(zrData().currCmdBlockNum_OldProtocolForSelectApplication(), -7);
    EXPECT_EQ(state(), kIdle);

    inFlight("kCmdSet_StartEMV_0x86");
    EXPECT_TRUE(frame(0x07, record(1, 1, "ONLY"), 5s).empty());
    EXPECT_EQ(zrData().numOfApplicationList(), 1);

    inFlight("kCmdSet_StartEMV_0x86");
    EXPECT_EQ(frame(0x07, oneBlock({0x03})), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 07"}));
    EXPECT_TRUE(zrData().currCmdName().empty());
}

// The reader's amount request: with a preset the amount goes at once (with the currency part from version 1), no
// amount request, the confirm-amount report 0.3 s later; without one the request is reported once.
TEST_F(ZodeRer0ResultTest, AmountRequest_PresetOrNot_SentOrReported) {
    const Dictionary amount{{"amount", "12.50"}, {"currencyCode", "840"}, {"transactionType", 102}};
    const std::string part = "000000001250" "000000000000" "0840" "04";
    for (const auto& [version, frameText] : std::vector<std::pair<std::string, std::string>>{
             {"00", "04:" + part}, {"01", "04:" + part + "0200"}}) {
        SCOPED_TRACE(version);
        clear();
        ASSERT_TRUE(zr->setAmount(amount));
        scheduler->runFor(300ms);
        accessory->writes.clear();
        zr->ResetTimerAndResetTempData();  // the preset stays
        const auto start = scheduler->now();
        EXPECT_TRUE(frame(0x05, bytesFromHex(version), 200ms).empty());
        EXPECT_EQ(commands(), (std::vector<std::string>{frameText}));
        EXPECT_TRUE(zrData().presetAmountCmdData().empty());
        scheduler->runFor(200ms);
        ASSERT_EQ(recorder->calls, (Lines{"requestConfirmAmount"}));
        EXPECT_NEAR(channeltest::secondsSince(start, recorder->times[0]), 0.3, 0.01);
        recorder->take();
    }
    clear();
    EXPECT_EQ(frame(0x05, bytesFromHex("01")), (Lines{"requestSetAmount"}));
    EXPECT_TRUE(frame(0x05, bytesFromHex("01")).empty());
    EXPECT_TRUE(zrData().isRequestSetAmountByDevice());
    EXPECT_EQ(zrData().setAmountCommandFormatVersion(), 1);
    // The answer then takes the reader's form.
    zrData().setCurrReceivedCmdName("kCmdSet_SetAmount_0x05");
    ASSERT_TRUE(zr->setAmount(amount));
    scheduler->runFor(300ms);
    EXPECT_EQ(commands(), (std::vector<std::string>{"04:" + part + "0200"}));
}

// The amount the cardholder entered on the reader: currency 840 and 000000001000 give 10.00 and an absent
// cash-back 0.00; yen has no decimals; under 8 bytes 59.
TEST_F(ZodeRer0ResultTest, DeviceReturnAmount_Payloads_AmountDictionary) {
    const std::vector<std::tuple<const char*, std::string, Dictionary>> cases = {
        {"dollars", "0840" "000000001000",
         Dictionary{{"amount", "10.00"}, {"cashbackAmount", "0.00"}, {"cashback", "0.00"}, {"currencyCode", "840"}}},
        {"with cash-back", "0840" "000000001000" "000000000250",
         Dictionary{{"amount", "10.00"}, {"cashbackAmount", "2.50"}, {"cashback", "2.50"}, {"currencyCode", "840"}}},
        {"yen", "0392" "000000001000",
         Dictionary{{"amount", "000000001000"}, {"cashbackAmount", "0"}, {"cashback", "0"}, {"currencyCode", "392"}}},
    };
    for (const auto& [name, hex, expected] : cases) {
        SCOPED_TRACE(name);
        inFlight("kCmdSet_EnableInputAmount_0x5C");
        recorder->dictionaries.clear();
        EXPECT_EQ(frame(0x57, bytesFromHex(hex)), (Lines{"amount"}));
        ASSERT_EQ(recorder->dictionaries.size(), 1u);
        EXPECT_EQ(recorder->dictionaries[0], expected);
    }
    EXPECT_EQ(frame(0x57, bytesFromHex("08400000000010")),
              (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 57"}));
}

// Display messages as data: no callback for 0, 1, 8, 28, 32 and 34; 2 gives 114, 27 140, 31 139, 33 141.
TEST_F(ZodeRer0ResultTest, Display_Table_TextNumbers) {
    const std::vector<std::pair<int, std::optional<int>>> cases = {
        {0, std::nullopt}, {1, std::nullopt}, {8, std::nullopt}, {28, std::nullopt}, {32, std::nullopt},
        {34, std::nullopt}, {2, 114}, {9, 121}, {26, 138}, {27, 140}, {31, 139}, {33, 141}};
    for (const auto& [message, text] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(ZR::displayTextFor(message), text);
        inFlight("kCmdSet_StartEMV_0x86");
        const Lines expected = text ? Lines{"displayText " + std::to_string(*text)} : Lines{};
        EXPECT_EQ(frame(0x21, {static_cast<std::uint8_t>(message)}), expected);
        EXPECT_EQ(state(), kIdle);
    }
}

// Transaction results: 0x01 and 0x08 both 83, after 0.2 s, the exchange reset; an unknown byte 61 at once; a
// start-EMV result frame 61.
TEST_F(ZodeRer0ResultTest, TransactionResult_Bytes_AfterDelayOrError) {
    for (int readerByte : {0x01, 0x08, 0x00, 0x16}) {
        SCOPED_TRACE(readerByte);
        inFlight("kCmdSet_StartEMV_0x86");
        zrData().setPresetAmountCmdData({0x01});
        EXPECT_TRUE(frame(0x11, {static_cast<std::uint8_t>(readerByte)}, 150ms).empty());
        scheduler->runFor(100ms);
        EXPECT_EQ(recorder->take(), (Lines{"transactionResult " + std::to_string(*ZR::transactionResultFor(readerByte))}));
        EXPECT_TRUE(zrData().currCmdName().empty());
        EXPECT_TRUE(zrData().presetAmountCmdData().empty());
        EXPECT_EQ(state(), kIdle);
    }
    EXPECT_EQ(ZR::transactionResultFor(0x01), 83);
    EXPECT_EQ(ZR::transactionResultFor(0x08), 83);
    inFlight("kCmdSet_StartEMV_0x86");
    EXPECT_EQ(frame(0x11, {0x42}), (Lines{"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown transaction result (42)"}));
    EXPECT_TRUE(zrData().currCmdName().empty());
    inFlight("kCmdSet_StartEMV_0x86");
    EXPECT_EQ(frame(0x87, {0x00}), (Lines{"error 61 EmvDevice3_GlobalEnum_ErrorType_DeviceError 87"}));
}

// PIN: the request sets the state to waiting; the results of both PIN frames as data, an unknown status 61 then 199.
TEST_F(ZodeRer0ResultTest, Pin_RequestAndResults_Table) {
    inFlight("kCmdSet_StartEMV_0x86");
    main->updateControllerState("test", kIdle);
    EXPECT_EQ(frame(0x0B, {}), (Lines{"requestPinEntry"}));
    EXPECT_EQ(state(), kWaiting);
    const std::string epb = "0123456789ABCDEF";
    const std::string ksn = "FFFF9876543210E00001";
    const std::vector<std::tuple<int, Bytes, Lines>> cases = {
        {0x33, {0xF8}, {"pinResult 198 '' ''"}},
        {0x33, {0xFC}, {"pinResult 205 '' ''"}},
        {0x33, {0xFD}, {"pinResult 200 '' ''"}},
        {0x33, {0xFE}, {"pinResult 199 '' ''"}},
        {0x33, {0xFF}, {"pinResult 202 '' ''"}},
        {0x33, {0x10}, {"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 33-10", "pinResult 199 '' ''"}},
        {0x71, cat({{0x00}, bytesFromHex(epb), bytesFromHex(ksn)}), {"pinResult 198 '" + epb + "' '" + ksn + "'"}},
        {0x71, {0x00}, {"pinResult 198 '' ''"}},
        {0x71, {0x01}, {"pinResult 201 '' ''"}},
        {0x71, {0x02}, {"pinResult 204 '' ''"}},
        {0x71, {0xE1}, {"pinResult 200 '' ''"}},
        {0x71, {0xE2}, {"pinResult 204 '' ''"}},
        {0x71, {0xE3}, {"pinResult 199 '' ''"}},
        {0x71, {0xE4}, {"pinResult 203 '' ''"}},
        {0x71, {0x55}, {"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 71-55", "pinResult 199 '' ''"}},
    };
    for (const auto& [id, payload, lines] : cases) {
        SCOPED_TRACE(platform::hexFromBytes(payload));
        inFlight("kCmdSet_EnteringPin_0x0A");
        EXPECT_EQ(frame(id, payload), lines);
        EXPECT_EQ(state(), kIdle);
    }
}

// Requests the app answers, card waits, the identity check and the amount confirmation, one row each.
TEST_F(ZodeRer0ResultTest, Requests_Table_OneCallbackEach) {
    const std::vector<std::tuple<const char*, int, Bytes, bool, Lines>> cases = {
        {"final confirmation", 0x25, {}, false, {"finalConfirm"}},
        {"terminal time", 0x81, {}, false, {"terminalTime"}},
        {"connectivity", 0x0D, {}, false, {"connectivity"}},
        {"clear display", 0x23, {}, false, {"clearDisplay"}},
        {"referral", 0x1D, {}, false, {}},
        {"card wait, swipe", 0x32, {}, true, {"waitingForCard 224"}},
        {"card wait, swipe or insert", 0x32, {}, false, {"waitingForCard 225"}},
        {"card wait, insert", 0x35, {}, true, {"waitingForCard 228"}},
        {"amount confirmed", 0x30, {0x00}, false, {"amountConfirm YES"}},
        {"amount refused", 0x30, {0x01}, false, {"amountConfirm NO"}},
        {"identity check", 0x45, {0x5F, 0x20}, false, {"verifyID"}},
    };
    for (const auto& [name, id, payload, swipe, lines] : cases) {
        SCOPED_TRACE(name);
        inFlight("kCmdSet_StartEMV_0x86");
        zrData().setIsWaitingForCardInSwipeMode(swipe);
        EXPECT_EQ(frame(id, payload), lines);
        EXPECT_EQ(state(), kIdle);
    }
    EXPECT_EQ(recorder->texts.back(), "5F20");
    EXPECT_TRUE(zrData().cmdPayloadString().empty());
}

// EMV data records in blocks: the online request in two blocks is one callback; reversal and batch data; the EMV
// card data, also empty.
TEST_F(ZodeRer0ResultTest, EmvDataRecords_Blocks_OneCallback) {
    inFlight("kCmdSet_StartEMV_0x86");
    EXPECT_TRUE(frame(0x0F, bytesFromHex("0201AABB")).empty());
    EXPECT_EQ(frame(0x0F, bytesFromHex("0202CC")), (Lines{"onlineProcess AABBCC"}));
    const std::vector<std::pair<int, std::string>> cases = {
        {0x95, "onlineProcess 9F02"}, {0x97, "onlineProcess 9F02"}, {0x19, "reversal 9F02"}, {0x15, "batch 9F02"},
        {0x93, "batch 9F02"}, {0x4D, "batch 9F02"}, {0x2D, "emvCardData '9F02'"}};
    for (const auto& [id, line] : cases) {
        SCOPED_TRACE(id);
        inFlight("kCmdSet_StartEMV_0x86");
        EXPECT_EQ(frame(id, bytesFromHex("01019F02")), (Lines{line}));
    }
    for (int id : {0x1B, 0x17}) EXPECT_TRUE(frame(id, bytesFromHex("01019F02")).empty());
    inFlight("kCmdSet_getEmvCardData_0x2C");
    EXPECT_EQ(frame(0x2D, {}), (Lines{"emvCardData ''"}));
    EXPECT_EQ(zrData().currCmdBlockNum_OldProtocol(), -10000);
    EXPECT_EQ(state(), kIdle);
}

// The phone number: entered (as ASCII), the other statuses with an empty text; an empty frame resets with 59.
TEST_F(ZodeRer0ResultTest, PhoneNumber_Statuses_Table) {
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {cat({{0x00}, Bytes{'5', '5', '5', '1', '2', '3', '4'}}), "phoneNumber 219 '5551234'"},
        {{0xE1}, "phoneNumber 220 ''"}, {{0xE2}, "phoneNumber 221 ''"}, {{0xE4}, "phoneNumber 223 ''"},
        {{0x07}, "phoneNumber 222 ''"}};
    for (const auto& [payload, line] : cases) {
        SCOPED_TRACE(line);
        inFlight("kCmdSet_GetPhoneNumber_0x72", {});
        EXPECT_EQ(frame(0x73, payload), (Lines{line}));
    }
    inFlight("kCmdSet_GetPhoneNumber_0x72", {});
    EXPECT_EQ(frame(0x73, {}), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 73-1"}));
    EXPECT_TRUE(zrData().currCmdName().empty());
}

// ---------------------------------------------------------------- device, chip, keys

// Device information: the fixed part, product ID and coprocessor by length, the length-prefixed KSNs (one
// running past the payload empties it and every later one), the TLV overlay, charging, track codes.
TEST_F(ZodeRer0ResultTest, DeviceInfo_Payloads_Dictionary) {
    // byte 0 spare, 1 tracks, 2-7 versions, 8 USB, 9 charging, 10-11 battery.
    const Bytes fixed = bytesFromHex("00" "17" "0102" "0304" "0506" "01" "00" "0FA0");
    EXPECT_FALSE(zr->deviceInfoFromPayload(Bytes(fixed.begin(), fixed.end() - 1)));
    const auto thirteen = zr->deviceInfoFromPayload(cat({fixed, {0x99}}));
    ASSERT_TRUE(thirteen);
    EXPECT_EQ(thirteen->textOr("productID", "?"), "");
    EXPECT_EQ(thirteen->textOr("coprocessorVersion", "?"), "");
    EXPECT_EQ(thirteen->textOr("firmwareVersion"), "5.6");
    EXPECT_EQ(thirteen->textOr("hardwareVersion"), "1.2");
    EXPECT_EQ(thirteen->textOr("bootloaderVersion"), "3.4");
    EXPECT_EQ(thirteen->boolean("isUsbConnected").valueOr(false), true);
    EXPECT_EQ(thirteen->boolean("isSupportedTrack1").valueOr(true), false);
    EXPECT_EQ(thirteen->boolean("isSupportedTrack2").valueOr(false), true);
    EXPECT_EQ(thirteen->boolean("isSupportedTrack3").valueOr(false), true);
    char level[16];
    std::snprintf(level, sizeof level, "%.3f", 4000.0 / 5 * 3.3 / 4096 * 69 / 47);
    EXPECT_EQ(thirteen->textOr("batteryLevel"), level);
    EXPECT_FALSE(thirteen->textOr("batteryPercentage").empty());

    const Bytes pinKsn = bytesFromHex("FFFF0000000000000001");
    const Bytes emvKsn = bytesFromHex("FFFF0000000000000002");
    const Bytes trackKsn = bytesFromHex("FFFF0000000000000003");
    const Bytes tlv = bytesFromHex("DF0D0131");  // a TLV field the overlay reads
    const Bytes full = cat({fixed, bytesFromHex("0A0B" "112233"), {0x0A}, pinKsn, {0x0A}, emvKsn, {0x0A}, trackKsn,
                            {0x01, 0x00}, {static_cast<std::uint8_t>(tlv.size())}, tlv});
    const auto info = zr->deviceInfoFromPayload(full);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->textOr("productID"), "0A0B");
    EXPECT_EQ(info->textOr("coprocessorVersion"), "112233");
    EXPECT_EQ(info->textOr("firmwareVersion"), "5.6.112233");
    EXPECT_EQ(info->textOr("pinKsn"), platform::hexFromBytes(pinKsn));
    EXPECT_EQ(info->textOr("emvKsn"), platform::hexFromBytes(emvKsn));
    EXPECT_EQ(info->textOr("trackKsn"), platform::hexFromBytes(trackKsn));
    const Dictionary overlay = trovix::EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(
        controller->decodeTlv(platform::hexFromBytes(tlv)));
    for (const auto& [key, value] : overlay) EXPECT_EQ(*info->get(key), value) << key;

    // The EMV KSN's length runs past the payload: it and the track KSN are empty.
    const auto cut = zr->deviceInfoFromPayload(cat({fixed, bytesFromHex("0A0B" "112233"), {0x0A}, pinKsn, {0x30}, emvKsn}));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->textOr("pinKsn"), platform::hexFromBytes(pinKsn));
    EXPECT_EQ(cut->textOr("emvKsn", "?"), "");
    EXPECT_EQ(cut->textOr("trackKsn", "?"), "");

    // Charging: no percentage; track code 0x05: no track keys.
    Bytes charging = cat({fixed, {0x99}});
    charging[9] = 0x01;
    charging[1] = 0x05;
    const auto c = zr->deviceInfoFromPayload(charging);
    EXPECT_EQ(c->textOr("batteryPercentage", "?"), "");
    EXPECT_FALSE(c->contains("isSupportedTrack1"));

    // Through the receive path: delivered 0.5 s later, Idle; under 12 bytes 59.
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    recorder->dictionaries.clear();
    EXPECT_TRUE(frame(0x09, full, 450ms).empty());
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->take(), (Lines{"deviceInfo"}));
    EXPECT_EQ(recorder->dictionaries.at(0).textOr("emvKsn"), platform::hexFromBytes(emvKsn));
    EXPECT_EQ(state(), kIdle);
    inFlight("kCmdSet_GetDeviceInfo_0x08");
    EXPECT_EQ(frame(0x09, Bytes(fixed.begin(), fixed.end() - 1)), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 09-1"}));
}

// Encrypted data: block 1/2 sends the next chunk and keeps its KSN, block 2/2 delivers both texts joined 0.5 s
// later; a block out of turn still ends the transfer at the total.
TEST_F(ZodeRer0ResultTest, EncryptData_Blocks_KsnAndJoinedText) {
    zr->encryptData(std::string(481, '5'));
    scheduler->runFor(1s);
    accessory->writes.clear();
    const std::string ksn = "FFFF0000000000000009";
    EXPECT_TRUE(frame(0x43, cat({{0x02, 0x01}, bytesFromHex(ksn), bytesFromHex("AABB")})).empty());
    scheduler->runFor(1s);
    EXPECT_EQ(commands(), (std::vector<std::string>{"42:10020205"}));
    EXPECT_TRUE(frame(0x43, bytesFromHex("0202CCDD"), 450ms).empty());
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->take(), (Lines{"encryptData AABBCCDD " + ksn}));
    EXPECT_EQ(state(), kIdle);

    // A repeated block 1/1 while block 1 is no longer awaited: nothing changes, and the transfer ends.
    zrData().setCurrSendEncryptDataIndex(5);
    EXPECT_TRUE(frame(0x43, bytesFromHex("0101EEFF"), 450ms).empty());
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->take(), (Lines{"encryptData AABBCCDD " + ksn}));
}

// Chip power and APDU replies: power-on of 1 to 11 bytes 59, empty NO; APDU check byte, PKCS#7 by the length word.
TEST_F(ZodeRer0ResultTest, ChipAndApdu_Replies_Table) {
    const Bytes ksn = bytesFromHex("FFFF0000000000000007");
    const std::vector<std::tuple<const char*, int, Bytes, Lines>> power = {
        {"power on", 0x27, cat({ksn, {0x00, 0x03}, bytesFromHex("3b6f00")}),
         {"powerOn YES " + platform::hexFromBytes(ksn) + " 3B6F00 3"}},
        {"power on empty", 0x27, {}, {"powerOn NO   0"}},
        {"power on 1 byte", 0x27, {0x01}, {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 4"}},
        {"power on 11 bytes", 0x27, Bytes(11, 0x01), {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 4"}},
        {"power off", 0x29, {0x00}, {"powerOff YES"}},
        {"power off refused", 0x29, {0x01}, {"powerOff NO"}},
    };
    for (const auto& [name, id, payload, lines] : power) {
        SCOPED_TRACE(name);
        inFlight("kCmdSet_PowerOnIcc_0x26");
        EXPECT_EQ(frame(id, payload), lines);
    }

    const auto apdu = [](const Bytes& body) {
        Bytes b = body;
        b.push_back(SimulatedReaderCodec::specialCheckByte(body));
        return b;
    };
    const std::vector<std::tuple<const char*, bool, Bytes, Lines>> replies = {
        {"plain", false, apdu(bytesFromHex("00029000")), {"apdu YES '9000' 2"}},
        {"80 05 unasked", false, apdu(bytesFromHex("80059000AA")), {"apduPkcs7 YES '9000AA'"}},
        {"asked PKCS#7", true, apdu(bytesFromHex("00029000")), {"apduPkcs7 YES '9000'"}},
        {"wrong check byte", false, bytesFromHex("0002900000"),
         {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 7"}},
        {"two bytes, check byte right", false, apdu(bytesFromHex("00")),
         {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 7"}},
        {"empty", false, {}, {"apdu NO '' 0"}},
        {"empty, PKCS#7", true, {}, {"apduPkcs7 NO ''"}},
    };
    for (const auto& [name, pkcs7, reply, lines] : replies) {
        SCOPED_TRACE(name);
        inFlight("kCmdSet_APDU_Send_0x78");
        zrData().setIsSendApduWithPkcs7(pkcs7);
        EXPECT_EQ(frame(0x79, reply.empty() ? Bytes{} : cat({{0x01, 0x01}, reply})), lines);
        if (!lines[0].starts_with("error")) {
            EXPECT_EQ(zrData().currCmdBlockNum_OldProtocol(), -10000);
        }
    }
}

// A chip, key or CAPK request the reader acknowledged ends after a 10 s wait when its reply never comes; a reply
// within the wait ends it once.
TEST_F(ZodeRer0ResultTest, AcknowledgedRequest_ReplyLost_EndsAfterWait) {
    for (const char* name : {"kCmdSet_APDU_Send_0x78", "kCmdSet_PowerOnIcc_0x26", "kCmdSet_CAPK_getCAPKList_0x6E",
                             "kCmdSet_InjectSessionKeyWithData_0xA2", "kCmdSet_InjectSessionKey_0x90"}) {
        SCOPED_TRACE(name);
        inFlight(name);
        receive(0xF1, Bytes{*zr->getCmdIdByCmdName(name), 0x00});
        scheduler->runFor(9s);
        EXPECT_TRUE(recorder->take().empty());
        EXPECT_EQ(state(), kWaiting);
        scheduler->runFor(2s);
        EXPECT_EQ(recorder->take(), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
        EXPECT_EQ(state(), kIdle);
    }
    inFlight("kCmdSet_PowerOffIcc_0x28");
    receive(0xF1, Bytes{0x28, 0x00});
    scheduler->runFor(50ms);
    EXPECT_EQ(frame(0x29, {0x00}), (Lines{"powerOff YES"}));
    scheduler->runFor(20s);
    EXPECT_TRUE(recorder->take().empty());

    // The chunked transfers: the reply to the last chunk awaited the same way.
    const auto lastChunkAccepted = [&](int cmdID) {
        scheduler->runFor(300ms);
        receive(0xF1, Bytes{static_cast<std::uint8_t>(cmdID), 0x00});
        scheduler->runFor(50ms);
    };
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered);
        clear();
        zr->encryptData("AABB");
        lastChunkAccepted(0x42);
        if (answered) {
            EXPECT_EQ(frame(0x43, bytesFromHex("0101FFFF000000000000000911"), 1s), (Lines{"encryptData 11 FFFF0000000000000009"}));
            scheduler->runFor(20s);
            EXPECT_TRUE(recorder->take().empty());
        } else {
            scheduler->runFor(9s);
            EXPECT_TRUE(recorder->take().empty());
            scheduler->runFor(2s);
            EXPECT_EQ(recorder->take(), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
        }
        clear();
        zr->updateCAPK(bytesFromHex("9F0605A000000003"));
        lastChunkAccepted(0x68);
        if (answered) {
            EXPECT_EQ(frame(0x69, {0x00}), (Lines{"updateCapk YES"}));
            scheduler->runFor(20s);
            EXPECT_TRUE(recorder->take().empty());
        } else {
            scheduler->runFor(9s);
            EXPECT_TRUE(recorder->take().empty());
            scheduler->runFor(2s);
            EXPECT_EQ(recorder->take(), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
        }
    }
}

// A reply that comes after its request has ended (timed out) is acknowledged and dropped: the request ends once.
TEST_F(ZodeRer0ResultTest, LateReply_AfterRequestEnded_AcknowledgedAndDropped) {
    const std::vector<std::tuple<const char*, int, Bytes>> cases = {
        {"kCmdSet_PowerOnIcc_0x26", 0x27, {}},
        {"kCmdSet_GetDeviceInfo_0x08", 0x09, Bytes(12, 0x01)},
        {"kCmdSet_CAPK_findCAPKLocation_0x66", 0x67, {0x01}},
    };
    for (const auto& [name, replyID, payload] : cases) {
        SCOPED_TRACE(name);
        inFlight(name);
        scheduler->runFor(20s);
        EXPECT_EQ(recorder->take(), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
        accessory->writes.clear();
        EXPECT_TRUE(frame(replyID, payload, 1s).empty());
        EXPECT_EQ(acks(), (std::vector<std::string>{platform::hexFromBytes(Bytes{static_cast<std::uint8_t>(replyID), 0x00})}));
    }
}

// Key and session-key results, and the 0x91 replies by the command that was sent.
TEST_F(ZodeRer0ResultTest, KeyResultsAndUpdateReplies_Table) {
    const std::vector<std::tuple<const char*, int, Bytes, Lines>> keys = {
        {"no DE", 0xA1, bytesFromHex("DF827E02ABCD"), {"keyExchange YES 'ABCD' ''"}},
        {"DE 00", 0xA1, bytesFromHex("DE0100"), {"keyExchange YES '' ''"}},
        {"DE 01 with message", 0xA1, bytesFromHex("DE0101DF827F024E4F"), {"keyExchange NO '' 'NO'"}},
        {"session key, DE 00", 0xA3, bytesFromHex("DE0100"), {"sessionKey YES '' ''"}},
    };
    for (const auto& [name, id, payload, lines] : keys) {
        SCOPED_TRACE(name);
        inFlight("kCmdSet_keyExchange_0xA0");
        EXPECT_EQ(frame(id, payload), lines);
        EXPECT_EQ(state(), kIdle);
    }
    const std::vector<std::tuple<const char*, Bytes, Lines>> updates = {
        {"kCmdSet_OTA_0x90", bytesFromHex("90010203"), {"ota 90010203"}},
        {"kCmdSet_KeyInjection_0x90", bytesFromHex("00"), {}},
        {"kCmdSet_InjectSessionKey_0x90", bytesFromHex("A80001010000"), {"sessionKey YES '' ''"}},
        {"kCmdSet_InjectSessionKey_0x90", bytesFromHex("A800010100"), {"sessionKey NO '' 'Failed'"}},
        {"kCmdSet_InjectSessionKey_0x90", bytesFromHex("A80001010001"), {"sessionKey NO '' 'Failed'"}},
        {"kCmdSet_GetDeviceInfo_0x08", bytesFromHex("00"), {}},
    };
    for (const auto& [sent, payload, lines] : updates) {
        SCOPED_TRACE(sent);
        inFlight(sent);
        EXPECT_EQ(frame(0x91, payload), lines);
    }
}

// ---------------------------------------------------------------- CAPKs, settings, printer

// CAPK and report replies: blocks 1/2 and 2/2 joined; 1/2 alone ends by the 5.0 s wait; a missing block 59; a
// block left from an earlier reply is not joined into a new one; location and update results.
TEST_F(ZodeRer0ResultTest, CapkReplies_Blocks_JoinedOrMissing) {
    inFlight("kCmdSet_CAPK_getEmvReport_0x6C");
    EXPECT_TRUE(frame(0x6D, bytesFromHex("0201AABB")).empty());
    EXPECT_EQ(frame(0x6D, bytesFromHex("0202CC")), (Lines{"emvReport AABBCC"}));
    EXPECT_EQ(state(), kIdle);

    inFlight("kCmdSet_CAPK_getEmvReport_0x6C");
    EXPECT_TRUE(frame(0x6D, bytesFromHex("0201AABB"), 4900ms).empty());
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->take(), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));

    // Block 1 of an earlier reply, then a new request: its block 2/2 alone is a missing block.
    inFlight("kCmdSet_CAPK_getEmvReport_0x6C");
    frame(0x6D, bytesFromHex("0201AABB"));
    clear();
    zr->getEmvReport(bytesFromHex("DF0201"));
    scheduler->runFor(300ms);
    EXPECT_EQ(frame(0x6D, bytesFromHex("0202CC")), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 6D"}));

    const std::string tlv = "9F0605A000000003";
    const auto list = main->CAPKUtility_getCAPKListArray(tlv);
    const bool detail = main->CAPKUtility_getCAPKListDetailObject(tlv) != nullptr;
    const std::vector<std::tuple<int, Bytes, Lines>> others = {
        {0x6F, bytesFromHex("0101" + tlv), {"capkList " + std::to_string(list.size())}},
        {0x6B, bytesFromHex("0101" + tlv), {"emvReportList"}},
        {0x65, bytesFromHex("0101" + tlv), {std::string("capkDetail ") + (detail ? "object" : "none")}},
        {0x65, bytesFromHex("0101"), {"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 65"}},
        {0x69, bytesFromHex("00"), {"updateCapk YES"}},
        {0x69, bytesFromHex("01"), {"updateCapk NO"}},
        {0x67, bytesFromHex(""), {"capkLocation ''"}},
    };
    for (const auto& [id, payload, lines] : others) {
        SCOPED_TRACE(id);
        inFlight("kCmdSet_CAPK_getCAPKList_0x6E");
        EXPECT_EQ(frame(id, payload), lines);
        EXPECT_EQ(state(), kIdle);
    }
}

// Terminal settings: the read and update statuses as data, with the tag value of a read.
TEST_F(ZodeRer0ResultTest, TerminalSettings_Statuses_Table) {
    const std::vector<std::pair<int, int>> reads = {{0, 211}, {1, 213}, {2, 212}, {3, 215}, {9, 212}};
    for (const auto& [readerByte, status] : reads) {
        SCOPED_TRACE(readerByte);
        inFlight("kCmdSet_ReadTerminalSetting_0x48");
        EXPECT_EQ(frame(0x49, {static_cast<std::uint8_t>(readerByte), 0x12, 0x34}),
                  (Lines{"readSetting " + std::to_string(status) + " '1234'"}));
        EXPECT_EQ(state(), kIdle);
    }
    const std::vector<std::pair<int, int>> updates = {{0, 211}, {1, 213}, {2, 214}, {3, 212}, {4, 215}, {9, 212}};
    for (const auto& [readerByte, status] : updates) {
        SCOPED_TRACE(readerByte);
        inFlight("kCmdSet_UpdateTerminalSetting_0x46");
        EXPECT_EQ(frame(0x47, {static_cast<std::uint8_t>(readerByte)}), (Lines{"updateSetting " + std::to_string(status)}));
    }
}

// Printing: blocks advance on status 0; status 1 on block 3 of 3 reports 207 twice; status 2 resets with 208;
// other statuses 61; the reader's print requests and the end of printing.
TEST_F(ZodeRer0ResultTest, Printing_Blocks_AsStated) {
    zr->ZR0_sendPrintData(Value(Bytes(600, 0x41)));
    scheduler->runFor(2s);
    accessory->writes.clear();
    EXPECT_TRUE(frame(0x5F, {0x03, 0x01, 0x00}, 1s).empty());
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].substr(0, 9), "5E:100302");
    accessory->writes.clear();
    EXPECT_TRUE(frame(0x5F, {0x03, 0x02, 0x00}, 1s).empty());
    EXPECT_EQ(commands().at(0).substr(0, 9), "5E:100303");
    EXPECT_EQ(frame(0x5F, {0x03, 0x03, 0x01}), (Lines{"printResult 207", "printResult 207"}));
    EXPECT_EQ(zrData().currSendPrinterSplittedDataIndex(), 1);

    inFlight("kCmdSet_PrintCommand_0x5E");
    EXPECT_EQ(frame(0x5F, {0x01, 0x01, 0x02}), (Lines{"printResult 208"}));
    EXPECT_TRUE(zrData().currCmdName().empty());
    EXPECT_EQ(frame(0x5F, {0x01, 0x01, 0x05}), (Lines{"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 51-05"}));
    EXPECT_EQ(frame(0x5F, {0x01}), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 5F"}));

    EXPECT_EQ(frame(0x59, {0x02, 0x00}), (Lines{"printData 2 NO"}));
    EXPECT_EQ(frame(0x59, {0x02, 0x01}), (Lines{"printData 2 YES"}));
    EXPECT_EQ(frame(0x59, {0x02, 0x07}), (Lines{"error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 59-07"}));
    EXPECT_EQ(frame(0x59, {0x02}), (Lines{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 59"}));
    EXPECT_EQ(frame(0x5B, {}), (Lines{"printEnd"}));
}

// Every reader frame, cut short or filled with noise, against every command in flight, is decoded without
// reading past its end: whatever it reports, nothing throws and the scheduler drains.
TEST_F(ZodeRer0ResultTest, AnyFrame_ShortOrNoise_DecodedSafely) {
    std::uint32_t seed = 7411;
    const auto noise = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        return b;
    };
    for (int id = 0; id < 0x100; ++id) {
        if (zr->getCmdNameByCmdID(static_cast<std::uint8_t>(id)).empty()) continue;
        for (const char* sent : {"kCmdSet_GetDeviceInfo_0x08", "kCmdSet_InjectSessionKey_0x90", "kCmdSet_OTA_0x90",
                                 "kCmdSet_APDU_Send_0x78"}) {
            SCOPED_TRACE(std::to_string(id) + " " + sent);
            for (std::size_t n : {0, 1, 2, 3, 5, 12, 13, 30, 64}) {
                inFlight(sent);
                EXPECT_NO_THROW({
                    receive(id, noise(n));
                    scheduler->runFor(2s);
                });
            }
        }
    }
    clear();
}

}  // namespace
}  // namespace oldtest
