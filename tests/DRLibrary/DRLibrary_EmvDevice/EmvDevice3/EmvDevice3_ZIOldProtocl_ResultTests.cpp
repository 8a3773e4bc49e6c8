// The ZodIdiza0 legacy result decoders: each reply, as the channel takes it
// off the test audio link, decoded from its fixed positions into one
// delegate call, with the delay its code gives at the received rate; short
// frames, unknown statuses and missing blocks reported with their texts.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"
#include "Platform/App/DeviceInfo.h"
#include "Simulators/SimulatedZodIdizaReader.h"

#include <algorithm>

namespace oldtest {
namespace {

using simulators::SimulatedReaderCodec;
using simulators::SimulatedZodIdizaReader;
using Data = trovix::EmvDevice3_ZIOldProtocl_CmdTempData;

Data& ziData() { return Data::sharedInstance(); }

constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
const std::string kLength = "error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch ";

std::string join(const platform::Array& a) {
    std::string out;
    for (const auto& v : a) out += (out.empty() ? "" : "|") + (v.ifText() ? *v.ifText() : std::string("?"));
    return out;
}

// Every ZodIdiza report as one line.
class ResultRecorder : public RecordingOldDelegate {
public:
    std::vector<Dictionary> deviceInfos;
    void onZodIdiza0ReturnDeviceInfo(const std::optional<Dictionary>& d) override {
        add("deviceInfo");
        deviceInfos.push_back(d.value_or(Dictionary{}));
    }
    void onZodIdiza0RequestSelectApplication(const std::optional<platform::Array>& a) override {
        add("selectApplication " + join(a.value_or(platform::Array{})));
    }
    void onZodIdiza0RequestPinEntry() override { add("pinEntry"); }
    void onZodIdiza0RequestTerminalTime() override { add("terminalTime"); }
    void onZodIdiza0RequestCheckServerConnectivity() override { add("connectivity"); }
    void onZodIdiza0RequestFinalConfirm() override { add("finalConfirm"); }
    void onZodIdiza0RequestVerifyID(const std::optional<std::string>& t) override { add("verifyID " + t.value_or("?")); }
    void onZodIdiza0RequestDisplayText(int n) override { add("display " + std::to_string(n)); }
    void onZodIdiza0RequestClearDisplay() override { add("clearDisplay"); }
    void onZodIdiza0ReturnReversalData(const std::optional<std::string>& t) override { add("reversal " + t.value_or("?")); }
    void onZodIdiza0ReturnBatchData(const std::optional<std::string>& t) override { add("batchData " + t.value_or("?")); }
    void onZodIdiza0RequestReferProcess(const Value& v) override { add("referral " + (v.ifText() ? *v.ifText() : "?")); }
    void onZodIdiza0ReturnEmvCardDataResult(const std::optional<std::string>& t) override { add("emvCardData " + t.value_or("?")); }
    void onZodIdiza0ReturnEmvCardNumber(const std::optional<std::string>& t) override { add("emvCardNumber " + t.value_or("?")); }
    void onZodIdiza0ReturnEncryptPinResult(const std::optional<std::string>& e, const std::optional<std::string>& k) override {
        add("encryptPin " + e.value_or("?") + " " + k.value_or("?"));
    }
    void onZodIdiza0ReturnEncryptDataResult(const std::optional<std::string>& e, const std::optional<std::string>& k) override {
        add("encryptData " + e.value_or("?") + " " + k.value_or("?"));
    }
    void onZodIdiza0ReturnPowerOnIccResult(bool ok, const std::optional<std::string>& ksn,
                                           const std::optional<std::string>& atr, int n) override {
        add(std::string("powerOn ") + (ok ? "YES " : "NO ") + ksn.value_or("?") + " " + atr.value_or("?") + " " +
            std::to_string(n));
    }
    void onZodIdiza0ReturnPowerOffIccResult(bool ok) override { add(std::string("powerOff ") + (ok ? "YES" : "NO")); }
    void onZodIdiza0ReturnApduResult(bool ok, const std::optional<std::string>& a, int n) override {
        add(std::string("apdu ") + (ok ? "YES " : "NO ") + a.value_or("?") + " " + std::to_string(n));
    }
    void onZodIdiza0ReturnApduResultWithPkcs7Padding(bool ok, const std::optional<std::string>& a) override {
        add(std::string("apduPkcs7 ") + (ok ? "YES " : "NO ") + a.value_or("?"));
    }
    void onZodIdiza0ReturnRuvazExchangeApduResult(const std::optional<std::string>& t) override { add("ruvaz " + t.value_or("?")); }
    void onZodIdiza0ReturnRuvazBatchExchangeApduResult(const std::optional<Dictionary>& d) override {
        std::string line = "ruvazBatch";
        for (const auto& [k, v] : d.value_or(Dictionary{})) line += " " + k + "=" + (v.ifText() ? *v.ifText() : "?");
        add(line);
    }
    void onZodIdiza0ReturnReadTerminalSettingResult(int s, const std::optional<std::string>& v) override {
        add("readSetting " + std::to_string(s) + " " + v.value_or("?"));
    }
    void onZodIdiza0ReturnUpdateTerminalSettingResult(int s) override { add("updateSetting " + std::to_string(s)); }
    void onZodIdiza0ReturnEmvReport(const std::optional<std::string>& t) override { add("emvReport " + t.value_or("?")); }
    void onZodIdiza0ReturnUpdateCAPKResult(bool ok) override { add(std::string("updateCapk ") + (ok ? "YES" : "NO")); }
};

class ZodIdiza0ResultTest : public OldProtocolFixture {
protected:
    void SetUp() override {
        OldProtocolFixture::SetUp();
        results = std::make_shared<ResultRecorder>();
        recorder = results;
        bindZodIdizaOnOlderPhone();
        audio->signalFrequency = 7350;
    }
    void receive(int id, const Bytes& payload, std::chrono::milliseconds after = 50ms, std::uint8_t resendByte = 0) {
        audio->signalResult = SimulatedZodIdizaReader::frame(static_cast<std::uint8_t>(id), payload, resendByte);
        controller->performInMainThread_SignalEnd();
        scheduler->runFor(after);
    }
    void receive(int id, const std::string& hex, std::chrono::milliseconds after = 50ms) { receive(id, bytesFromHex(hex), after); }
    void ack(int id) { receive(0xF1, Bytes{static_cast<std::uint8_t>(id), 0x00}); }
    bool perform(const std::string& operation, const Value& input = Value()) {
        return trovix::EmvDevice3_OldProtocl_LegacyControllers::sharedInstance()->perform(1, operation, input);
    }
    // A host request sent and taken by the reader.
    void taken(const std::string& operation, int id, const Value& input = Value()) {
        perform(operation, input);
        scheduler->runFor(300ms);
        ack(id);
    }
    void startedExchange() {
        taken("startEmv:", 0x86, Value(36));
        results->take();
    }
    // A reply in numbered blocks.
    void blocks(int id, const Bytes& data, std::size_t size = 200, std::vector<int> order = {}) {
        for (const Bytes& frame : SimulatedZodIdizaReader::blocks(static_cast<std::uint8_t>(id), data, size, order)) {
            audio->signalResult = frame;
            controller->performInMainThread_SignalEnd();
            scheduler->runFor(50ms);
        }
    }
    std::shared_ptr<ResultRecorder> results;
};

// Check card: statuses 0 to 9 give 38 to 47, 10 gives 50, above 10 and the new command format give 60; 1 keeps
// the history, every other status clears it.
TEST_F(ZodIdiza0ResultTest, CheckCard_StatusTable) {
    struct Case {
        int status;
        std::string call;
        std::uint8_t resendByte = 0;
    };
    const std::string unknown = "error 60 EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable - Unknown command status ZI-";
    const std::vector<Case> cases = {
        {0, "checkCardResult 38"}, {1, "checkCardResult 39"}, {2, "checkCardResult 40"}, {3, "checkCardResult 41"},
        {5, "checkCardResult 44"}, {6, "checkCardResult 43"}, {9, "checkCardResult 47"},
        {10, "error 50 EmvDevice3_GlobalEnum_ErrorType_InvalidInput"}, {11, unknown + "0B"}, {0xFE, unknown + "FE"},
        {0, unknown + "FF", 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        controller->clearCommandHistory();
        taken("checkCard:", 0x7A, Value(Dictionary{}));
        scheduler->runFor(300ms);
        results->take();
        receive(0x7B, Bytes{static_cast<std::uint8_t>(c.status)}, 300ms, c.resendByte);
        EXPECT_EQ(results->take(), (std::vector<std::string>{c.call}));
        EXPECT_EQ(state(), kIdle);
        const auto ids = sentIDs();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x7A), c.status == 1 || c.status > 10 || c.resendByte ? 1 : 0);
        scheduler->runFor(20s);
        results->take();
    }
}

// A card result that comes within the 0.2 s before the card wait begins ends the check once: no waiting report
// after it, and no card timeout later.
TEST_F(ZodIdiza0ResultTest, CheckCard_ResultBeforeCardWait_EndsOnce) {
    for (int status : {0, 1}) {
        SCOPED_TRACE(status);
        controller->clearCommandHistory();
        taken("checkCard:", 0x7A, Value(Dictionary{}));  // the result follows the acknowledgement by 50 ms
        receive(0x7B, Bytes{static_cast<std::uint8_t>(status)}, 200s);
        EXPECT_EQ(results->take(), (std::vector<std::string>{status == 0 ? "checkCardResult 38" : "checkCardResult 39"}));
        EXPECT_EQ(state(), kIdle);
    }
}

// A swipe: status 4 with a track packet whose service code is 2010 gives 201 and no track length keys; a
// packet failing its check gives 59 with the decoder's text. The result waits 0.15 s at 7350 Hz, else 0.18 s.
TEST_F(ZodIdiza0ResultTest, CheckCard_SwipeTrackDataAndDelay) {
    const Bytes packet = SimulatedZodIdizaReader::trackPacket({{"C4", "34373631FFFF30303130"}, {"CC", "2010"}});
    for (double hz : {7350.0, 5512.0}) {
        SCOPED_TRACE(hz);
        audio->signalFrequency = hz;
        taken("checkCard:", 0x7A, Value(Dictionary{}));
        scheduler->runFor(300ms);
        results->take();
        Bytes payload{0x04};
        payload.insert(payload.end(), packet.begin(), packet.end());
        receive(0x7B, payload, 0ms);
        const auto at = scheduler->now();
        scheduler->runFor(500ms);
        ASSERT_EQ(results->calls, (std::vector<std::string>{"checkCardResult 42"}));
        EXPECT_NEAR(channeltest::secondsSince(at, results->times[0]), hz == 7350.0 ? 0.15 : 0.18, 0.02);
        const Dictionary card = results->dictionaries.back();
        EXPECT_EQ(card.textOr("serviceCode"), "201");
        EXPECT_FALSE(card.contains("track1length"));
        EXPECT_FALSE(card.contains("cardHolderName"));
        results->take();
    }
    audio->signalFrequency = 7350;
    taken("checkCard:", 0x7A, Value(Dictionary{}));
    scheduler->runFor(300ms);
    results->take();
    Bytes broken{0x07};
    const Bytes bad = SimulatedReaderCodec::withBadCheckByte(packet);
    broken.insert(broken.end(), bad.begin(), bad.end());
    receive(0x7B, broken, 300ms);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - CRCError"}));
}

// Applications: N = 3 gives the names of blocks 2 and 3, a 45-character name cut to 40; N = 1 gives nothing.
TEST_F(ZodIdiza0ResultTest, Applications_BlocksToNames) {
    startedExchange();
    const std::string longName(45, 'A');
    receive(0x07, "0301");
    receive(0x07, Bytes{0x03, 0x02, 'V', 'I', 'S', 'A', 0x00, 'X'});
    Bytes third{0x03, 0x03};
    third.insert(third.end(), longName.begin(), longName.end());
    receive(0x07, third, 300ms);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"selectApplication VISA|" + std::string(40, 'A')}));
    EXPECT_EQ(ziData().numOfApplicationList(), 3);
    receive(0x07, "0101", 1s);
    EXPECT_TRUE(results->take().empty());
}

// An application block repeated or out of order is dropped, and the list still ends by its 2.0 s wait when the
// missing block never comes.
TEST_F(ZodIdiza0ResultTest, Applications_RepeatOrGapThenSilence_EndsByWait) {
    const std::vector<std::vector<std::string>> orders = {{"0301", "03025649534100", "03025649534100"},
                                                          {"0301", "03035649534100"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.back());
        startedExchange();
        for (const auto& block : order) receive(0x07, block);
        scheduler->runFor(1900ms);
        EXPECT_TRUE(results->take().empty());
        scheduler->runFor(500ms);
        EXPECT_EQ(results->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
        EXPECT_EQ(state(), kIdle);
    }
}

// The reader's requests the app answers, with code 1003; a preset amount answers the amount request at once;
// after the fallback start the time and connectivity requests answer themselves.
TEST_F(ZodIdiza0ResultTest, Requests_DeliveredOrAnsweredThemselves) {
    startedExchange();
    const std::vector<std::pair<int, std::string>> requests = {
        {0x05, "requestSetAmount"}, {0x0B, "pinEntry"}, {0x81, "terminalTime"}, {0x0D, "connectivity"},
        {0x25, "finalConfirm"},     {0x45, "verifyID 0102"}, {0x21, "display 114"}, {0x23, "clearDisplay"},
    };
    for (const auto& [id, call] : requests) {
        SCOPED_TRACE(call);
        receive(id, id == 0x45 ? "0102" : id == 0x21 ? "02" : "", 10ms);
        EXPECT_EQ(results->take(), (std::vector<std::string>{call}));
        EXPECT_EQ(state(), kIdle);
    }
    receive(0x21, "01");  // message 1 is shown by no callback
    EXPECT_TRUE(results->take().empty());

    ziData().setAmountDataDict(Dictionary{{Data::kPresetAmountKey, Dictionary{{"amount", "1.00"}, {"transactionType", 102},
                                                                            {"currencyCode", "840"}}}});
    receive(0x05, "");
    EXPECT_TRUE(results->take().empty());
    EXPECT_EQ(ziData().currCmdName(), "kCmdSet_SetAmount_0x04");
    EXPECT_EQ(platform::hexFromBytes(ziData().currCmdData()), "000000000100000000000000084004");

    scheduler->runFor(10s);
    results->take();
    zi->startEmvWithData(Dictionary{{"terminalTime", "240131235959"}});
    scheduler->runFor(300ms);
    receive(0xF1, "87F1", 300ms);
    ack(0x86);
    receive(0x81, "");
    EXPECT_EQ(ziData().currCmdName(), "kCmdSet_TerminalTime_0x80");
    EXPECT_EQ(platform::hexFromBytes(ziData().currCmdData()), "18011F173B3B");
    EXPECT_EQ(ziData().tempTerminalTime(), "");
    ack(0x80);
    receive(0x0D, "");
    EXPECT_EQ(ziData().currCmdName(), "kCmdSet_RequestCheckOnlineConnectivity_0x0C");
    EXPECT_EQ(platform::hexFromBytes(ziData().currCmdData()), "00");
    scheduler->runFor(300ms);
    EXPECT_TRUE(results->take().empty());
}

// EMV data: an FF61 record with its right check byte gives its value, with a wrong one the checksum text; other
// texts pass unchanged; the referral loses every "FF"; two online requests deliver each its own text.
TEST_F(ZodIdiza0ResultTest, EmvData_Fid61ReferralAndOnlineRequests) {
    startedExchange();
    blocks(0x19, SimulatedZodIdizaReader::fid61("0102"));
    blocks(0x19, SimulatedZodIdizaReader::fid61("0102", false));
    blocks(0x15, bytesFromHex("9F0201"));
    receive(0x1D, "0FF1");
    blocks(0x0F, bytesFromHex("9F02060000000010009F0306000000000000"), 8);
    scheduler->runFor(300ms);
    blocks(0x0F, bytesFromHex("5F2A020840"));
    scheduler->runFor(300ms);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"reversal 0102", "reversal Invalid FID 61 checksum",
                                                         "batchData 9F0201", "referral 01", "onlineProcess",
                                                         "onlineProcess"}));
    EXPECT_EQ(results->texts, (std::vector<std::string>{"9F02060000000010009F0306000000000000", "5F2A020840"}));
}

// The transaction result: the byte table as data, with code 1007; 14 and unknown bytes are errors.
TEST_F(ZodIdiza0ResultTest, TransactionResult_ByteTable) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "transactionResult 82"}, {6, "transactionResult 92"}, {8, "transactionResult 94"},
        {13, "transactionResult 90"}, {20, "transactionResult 98"},
        {14, "error 50 EmvDevice3_GlobalEnum_ErrorType_InvalidInput"},
        {15, "error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown transaction result (0F)"},
        {0xFF, "error 61 EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown transaction result (FF)"},
    };
    for (const auto& [byte, call] : cases) {
        SCOPED_TRACE(call);
        startedExchange();
        receive(0x11, Bytes{static_cast<std::uint8_t>(byte), 0x55}, 0ms);
        const auto at = scheduler->now();
        scheduler->runFor(300ms);
        ASSERT_EQ(results->calls, (std::vector<std::string>{call}));
        if (call.rfind("transactionResult", 0) == 0) {
            EXPECT_NEAR(channeltest::secondsSince(at, results->times[0]), 0.1, 0.02);
        }
        EXPECT_EQ(state(), kIdle);
        results->take();
    }
}

// At a received rate other than 7350 Hz the reader's requests wait 0.18 s (code 1003), the transaction
// result 0.2 s (code 1007), the online request 0.18 s (code 1006).
TEST_F(ZodIdiza0ResultTest, Delays_AtOtherRate_ByCode) {
    audio->signalFrequency = 5512;
    const std::vector<std::tuple<int, Bytes, std::string, double>> cases = {
        {0x0B, {}, "pinEntry", 0.18},
        {0x81, {}, "terminalTime", 0.18},
        {0x0F, bytesFromHex("01019F0201"), "onlineProcess", 0.18},
        {0x11, Bytes{0x00}, "transactionResult 82", 0.2},
    };
    for (const auto& [id, payload, call, seconds] : cases) {
        SCOPED_TRACE(call);
        startedExchange();
        receive(id, payload, 0ms);
        const auto at = scheduler->now();
        scheduler->runFor(500ms);
        ASSERT_EQ(results->calls, (std::vector<std::string>{call}));
        EXPECT_NEAR(channeltest::secondsSince(at, results->times[0]), seconds, 0.02);
        results->take();
    }
}

// Card data: in card-number mode C4 12345F gives 12345 and a lone F stays F; otherwise the reply text.
TEST_F(ZodIdiza0ResultTest, CardData_NumberModeAndData) {
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"getEmvCardNumber", "C40312345F", "emvCardNumber 12345"},
        {"getEmvCardNumber", "C4010F", "emvCardNumber 0"},
        {"getEmvCardNumber", "5A0812345678", "emvCardNumber "},
        {"getEmvCardData", "C40312345F", "emvCardData C40312345F"},
    };
    for (const auto& [operation, reply, call] : cases) {
        SCOPED_TRACE(call);
        taken(operation, 0x2C);
        blocks(0x2D, bytesFromHex(reply));
        EXPECT_EQ(results->take(), (std::vector<std::string>{call}));
        EXPECT_EQ(ziData().currCmdBlockNum_OldProtocol(), -10000);
    }
    EXPECT_EQ(ZI::cardNumberOfC4("12345F"), "12345");
    EXPECT_EQ(ZI::cardNumberOfC4("F"), "F");
}

// A card-data request the reader took ends once: by its card wait of 120 s (plus 10) when no reply comes, by
// the reply otherwise, an empty one included.
TEST_F(ZodIdiza0ResultTest, CardData_SilenceOrEmptyReply_EndsOnce) {
    taken("getEmvCardData", 0x2C);
    scheduler->runFor(129s);
    EXPECT_TRUE(results->take().empty());
    EXPECT_EQ(state(), kIdle);
    scheduler->runFor(2s);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));
    // The reader's display texts while it reads the card keep that wait.
    taken("getEmvCardData", 0x2C);
    receive(0x21, "02", 129s);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"display 114"}));
    scheduler->runFor(2s);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"error 59 EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond"}));

    for (const char* operation : {"getEmvCardData", "getEmvCardNumber"}) {
        SCOPED_TRACE(operation);
        taken(operation, 0x2C);
        receive(0x2D, Bytes{}, 200s);
        EXPECT_EQ(results->take(), (std::vector<std::string>{std::string(operation) == "getEmvCardData" ? "emvCardData "
                                                                                                       : "emvCardNumber "}));
    }
}

// Device information: too short 59; 12 bytes of 8.2 give no NFC and no keys, then the KSN command before one
// merged report; firmware suffixes and build numbers; the battery; the track codes; the presence probe.
TEST_F(ZodIdiza0ResultTest, DeviceInfo_FieldsAndKsnRound) {
    taken("getDeviceInfo", 0x08);
    receive(0x09, Bytes(11, 0x01));
    EXPECT_EQ(results->take(), (std::vector<std::string>{kLength + "2"}));

    SimulatedZodIdizaReader::DeviceInfo info;
    taken("getDeviceInfo", 0x08);
    receive(0x09, SimulatedZodIdizaReader::deviceInfo(info));
    EXPECT_TRUE(results->take().empty());
    EXPECT_EQ(ziData().currCmdName(), "kCmdSet_getKsn_0x2A");
    scheduler->runFor(300ms);
    ack(0x2A);
    const std::string pin = "FFFF9876543210E00001", track = "FFFF9876543210E00002", emv = "FFFF9876543210E00003";
    receive(0x2B, SimulatedZodIdizaReader::ksnReply(pin, track, emv, "0102030405060708090A0B0C", "11223344556677889900"));
    ASSERT_EQ(results->take(), (std::vector<std::string>{"deviceInfo"}));
    Dictionary d = results->deviceInfos.back();
    EXPECT_EQ(d.textOr("firmwareVersion"), "8.2");
    EXPECT_EQ(d.textOr("hardwareVersion"), "1.0");
    EXPECT_EQ(d.textOr("bootloaderVersion"), "2.05");
    EXPECT_EQ(d.textOr("batteryLevel"), "3.964");
    EXPECT_FALSE(d.textOr("batteryPercentage").empty());
    EXPECT_FALSE(d.contains("isSupportedNfc"));
    EXPECT_EQ(d.textOr("emvKsn"), emv);
    EXPECT_EQ(d.textOr("csn"), "11223344556677889900");
    EXPECT_EQ(d.boolean("isSupportedTrack3").valueOr(true), false);

    struct Case {
        std::uint8_t major, minor;
        std::optional<char> suffix;
        bool charging;
        std::uint8_t trackCode;
        Bytes tail;
        std::string firmware;
    };
    const Bytes keys = bytesFromHex(pin + track + emv + "0102030405060708090A0B0C");
    // Eight bytes after the keys, the serial number at 64, its length byte, the build byte.
    const Bytes serialAndBuild = bytesFromHex("0000000000000000" "11223344556677889900" "00" "2B");
    const std::vector<Case> cases = {
        {8, 2, 'A', false, 0x7B, {}, "8.2A"},
        {8, 3, 'A', true, 0x00, {}, "8.3.A"},
        {8, 2, 'A', false, 0x17, serialAndBuild, "8.2A"},
        {8, 3, 'A', false, 0x0C, serialAndBuild, "8.3.A.2B"},
        {9, 0, 'B', false, 0x0C, serialAndBuild, "9.0.B.2B"},
        {8, 4, 'C', false, 0x0C, bytesFromHex("0000000000000000" "11223344556677889900"), "8.4.C"},
        // A reader with no suffix character holds the place with a zero byte: no character, no ".".
        {8, 2, '\0', false, 0x0C, {}, "8.2"},
        {8, 3, '\0', false, 0x0C, {}, "8.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        info.firmwareMajor = c.major;
        info.firmwareMinor = c.minor;
        info.suffix = c.suffix;
        info.capabilities = std::uint8_t{0x10};
        info.charging = c.charging;
        info.trackCode = c.trackCode;
        info.keys = keys;
        info.tail = c.tail;
        taken("getDeviceInfo", 0x08);
        receive(0x09, SimulatedZodIdizaReader::deviceInfo(info));
        ASSERT_EQ(results->take(), (std::vector<std::string>{"deviceInfo"}));
        d = results->deviceInfos.back();
        EXPECT_EQ(d.textOr("firmwareVersion"), c.firmware);
        EXPECT_EQ(d.boolean("isSupportedNfc").valueOr(false), true);
        EXPECT_EQ(d.contains("batteryPercentage") && d.textOr("batteryPercentage").empty(), c.charging);
        EXPECT_EQ(d.contains("isSupportedTrack1"), c.trackCode != 0x00);
        if (c.trackCode == 0x7B) {
            for (const char* k : {"isSupportedTrack1", "isSupportedTrack2", "isSupportedTrack3"})
                EXPECT_TRUE(d.boolean(k).valueOr(false)) << k;
        }
    }

    // The presence probe answers "here", with code 1004.
    audio->signalFrequency = 5512;
    perform("isDeviceHere");
    scheduler->runFor(300ms);
    ack(0x08);
    receive(0x09, SimulatedZodIdizaReader::deviceInfo(info), 0ms);
    const auto at = scheduler->now();
    scheduler->runFor(500ms);
    ASSERT_EQ(results->calls, (std::vector<std::string>{"deviceHere YES"}));
    EXPECT_NEAR(channeltest::secondsSince(at, results->times[0]), 0.25, 0.02);
}

// KSNs: a pinKsn of 888888 takes the first four of emvKsn and 01; 41 bytes or fewer give an empty dictionary.
TEST_F(ZodIdiza0ResultTest, Ksn_888888AndShortReply) {
    taken("getKsn", 0x2A);
    receive(0x2B, SimulatedZodIdizaReader::ksnReply("88888876543210E00001", "FFFF9876543210E00002", "ABCD9876543210E00003",
                                                    "0102030405060708090A0B0C", ""));
    ASSERT_EQ(results->take(), (std::vector<std::string>{"ksn"}));
    EXPECT_EQ(results->dictionaries.back().textOr("pinKsn"), "ABCD0176543210E00001");
    EXPECT_EQ(results->dictionaries.back().textOr("csn", "?"), "");
    taken("getKsn", 0x2A);
    receive(0x2B, Bytes(41, 0x11));
    ASSERT_EQ(results->take(), (std::vector<std::string>{"ksn"}));
    EXPECT_TRUE(results->dictionaries.back().empty());
}

// The clear PIN (and the PAN of a PIN block request) leave the command slot once the reader has taken them.
TEST_F(ZodIdiza0ResultTest, ClearPin_WipedFromSlotWhenTaken) {
    startedExchange();
    perform("sendPinEntryResult:", Value("1234"));
    scheduler->runFor(300ms);
    ASSERT_EQ(platform::hexFromBytes(ziData().currCmdData()), "01020304");
    ack(0x0A);
    EXPECT_TRUE(ziData().currCmdData().empty());
    taken("encryptPin:pan:", 0x40, Value(Dictionary{{"pin", "1234"}, {"pan", "4761739001010010"}}));
    EXPECT_TRUE(ziData().currCmdData().empty());
    receive(0x41, "FFFF9876543210E00001" "1122334455667788");
    EXPECT_EQ(results->take(), (std::vector<std::string>{"encryptPin 1122334455667788 FFFF9876543210E00001"}));
}

// Keys and chip: the encrypted PIN of 18 bytes (other lengths 59 41), the slot's clear PIN wiped; encrypted data
// in pieces; power-on and power-off.
TEST_F(ZodIdiza0ResultTest, KeysAndChip_Replies) {
    taken("encryptPin:pan:", 0x40, Value(Dictionary{{"pin", "1234"}, {"pan", "4761739001010010"}}));
    receive(0x41, "FFFF9876543210E00001" "1122334455667788");
    EXPECT_EQ(results->take(), (std::vector<std::string>{"encryptPin 1122334455667788 FFFF9876543210E00001"}));
    EXPECT_TRUE(ziData().currCmdData().empty());
    taken("encryptPin:pan:", 0x40, Value(Dictionary{{"pin", "1234"}, {"pan", "4761739001010010"}}));
    receive(0x41, "FFFF9876543210E00001" "11223344556677");
    EXPECT_EQ(results->take(), (std::vector<std::string>{kLength + "41"}));

    taken("encryptData:", 0x42, Value(std::string(480, 'A') + "BB"));
    receive(0x43, "0201" "FFFF9876543210E00004" "C0C1", 300ms);
    EXPECT_EQ(platform::hexFromBytes(ziData().currCmdData()), "100202BB");
    receive(0x43, "0202" "C2C3", 300ms);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"encryptData C0C1C2C3 FFFF9876543210E00004"}));
    scheduler->runFor(10s);
    EXPECT_TRUE(results->take().empty());  // no timeout after the result

    const std::vector<std::pair<std::string, std::string>> power = {
        {"", "powerOn NO   0"},
        {"0102", kLength + "4"},
        {"FFFF9876543210E00005" "0003" "3B0102", "powerOn YES FFFF9876543210E00005 3B0102 3"},
    };
    for (const auto& [reply, call] : power) {
        SCOPED_TRACE(call);
        taken("powerOnIcc", 0x26);
        receive(0x27, reply);
        EXPECT_EQ(results->take(), (std::vector<std::string>{call}));
    }
    taken("powerOffIcc", 0x28);
    receive(0x29, "00");
    EXPECT_EQ(results->take(), (std::vector<std::string>{"powerOff YES"}));
}

// APDU replies: the special check byte checked, too short 79, wrong 7; L = 0x8004 is a padded result even when
// not asked.
TEST_F(ZodIdiza0ResultTest, Apdu_CheckByteLengthAndPadding) {
    struct Case {
        const char* operation;
        Bytes reply;
        std::string call;
    };
    const Bytes response = bytesFromHex("6F0A9000");
    const std::vector<Case> cases = {
        {"sendApdu:apduLength:", SimulatedZodIdizaReader::apduReply(4, response), "apdu YES 6F0A9000 4"},
        {"sendApdu:apduLength:", SimulatedZodIdizaReader::apduReply(0x8004, response), "apduPkcs7 YES 6F0A9000"},
        {"sendApduWithPkcs7Padding:", SimulatedZodIdizaReader::apduReply(4, response), "apduPkcs7 YES 6F0A9000"},
        {"sendApdu:apduLength:", SimulatedZodIdizaReader::apduReply(4, response, false), kLength + "7"},
        {"sendApdu:apduLength:", bytesFromHex("0001"), kLength + "79"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const Value input = std::string(c.operation) == "sendApdu:apduLength:"
                                ? Value(Dictionary{{"apdu", "00A40400"}, {"apduLength", 4}})
                                : Value("00A40400");
        taken(c.operation, 0x78, input);
        blocks(0x79, c.reply);
        EXPECT_EQ(results->take(), (std::vector<std::string>{c.call}));
    }
}

// An empty APDU reply that comes before the reader's acknowledgement of the command ends the exchange once:
// the command's reply timer stops with it, nothing is sent again.
TEST_F(ZodIdiza0ResultTest, Apdu_EmptyReplyWithoutAck_EndsOnce) {
    perform("sendApdu:apduLength:", Value(Dictionary{{"apdu", "00A40400"}, {"apduLength", 4}}));
    scheduler->runFor(300ms);
    const std::size_t before = played();
    receive(0x79, Bytes{}, 20s);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"apdu NO  0"}));
    EXPECT_EQ(played(), before + 1);  // the acknowledgement only
}

// RUVAZ: a single exchange; a batch of three gives one dictionary of three entries 0.6 s after the third reply;
// short replies and unknown types.
TEST_F(ZodIdiza0ResultTest, Ruvaz_SingleBatchAndShortReplies) {
    taken("ruvazExchangeApdu:", 0x76, Value("0102"));
    receive(0x77, "1B029000");
    EXPECT_EQ(results->take(), (std::vector<std::string>{"ruvaz 9000"}));

    const platform::Array entry{Value("1"), Value("20240131235959"), Value("00B0")};
    taken("ruvazBatchExchangeApdu:", 0x76, Value(Dictionary{{"a", entry}, {"b", entry}, {"c", entry}}));
    receive(0x77, "21019A", 300ms);
    ack(0x76);
    receive(0x77, "21019B", 300ms);
    ack(0x76);
    receive(0x77, "21019C", 0ms);
    const auto at = scheduler->now();
    scheduler->runFor(1s);
    ASSERT_EQ(results->calls, (std::vector<std::string>{"ruvazBatch a=9A b=9B c=9C"}));
    EXPECT_NEAR(channeltest::secondsSince(at, results->times[0]), 0.6, 0.02);
    results->take();

    for (const auto& [reply, code] : std::vector<std::pair<std::string, std::string>>{
             {"1B", "77-01"}, {"1B039000", "77-02"}, {"30019000", "77-03"}}) {
        SCOPED_TRACE(code);
        taken("ruvazExchangeApdu:", 0x76, Value("0102"));
        receive(0x77, reply);
        EXPECT_EQ(results->take(), (std::vector<std::string>{kLength + code}));
    }
}

// Terminal settings by status; CAPK and report blocks 1, 2, 2, 3 join the second copy of 2, a missing block is
// 59 with the reply's ID; the update result 00 is YES.
TEST_F(ZodIdiza0ResultTest, SettingsAndCapk_StatusesAndBlocks) {
    for (const auto& [status, read, update] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"00", "readSetting 211 0840", "updateSetting 211"},
             {"02", "readSetting 212 0840", "updateSetting 214"},
             {"FF", "readSetting 212 0840", "updateSetting 212"}}) {
        SCOPED_TRACE(status);
        taken("readTerminalSetting:", 0x48, Value("5F2A"));
        receive(0x49, status + "0840");
        taken("updateTerminalSetting:", 0x46, Value("5F2A020840"));
        receive(0x47, status);
        EXPECT_EQ(results->take(), (std::vector<std::string>{read, update}));
    }
    taken("getEmvReport:", 0x6C, Value(bytesFromHex("DF2401")));
    for (const char* block : {"0301AA", "0302BB", "0302CC", "0303DD"}) receive(0x6D, block);
    EXPECT_EQ(results->take(), (std::vector<std::string>{"emvReport AACCDD"}));
    taken("getEmvReport:", 0x6C, Value(bytesFromHex("DF2401")));
    receive(0x6D, "0301AA");
    receive(0x6D, "0303DD");
    EXPECT_EQ(results->take(), (std::vector<std::string>{kLength + "6D"}));
    // A new request starts with no block of an earlier reply.
    taken("getEmvReport:", 0x6C, Value(bytesFromHex("DF2401")));
    receive(0x6D, "0202BB");
    EXPECT_EQ(results->take(), (std::vector<std::string>{kLength + "6D"}));
    taken("updateCAPK:", 0x68, Value(bytesFromHex("9F0605A000000003")));
    receive(0x69, "00");
    EXPECT_EQ(results->take(), (std::vector<std::string>{"updateCapk YES"}));
}

}  // namespace
}  // namespace oldtest
