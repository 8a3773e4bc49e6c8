#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;

Bytes unit(const std::string& id, const std::string& tlvHex = "", std::uint8_t status = 0) {
    return SimulatedReaderCodec::payloadCommand(id, bytesFromHex(tlvHex), status);
}

// What the check made of a message: "ok" or the error's short name.
std::string outcome(const Dictionary& result) {
    if (result.contains("apiCommandID")) return "ok";
    const std::string e = result.textOr("ApiCmdValidationError");
    return e.substr(e.rfind('_') + 1);
}

class ValidateTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
    }
    // Checks one message and runs the main queue; answers the outcome.
    std::string check(const Bytes& message, bool enciphered = false) {
        last = main->validatePayloadCommand(message, enciphered);
        scheduler->runUntilIdle();
        return outcome(last);
    }
    Dictionary last;
};

}  // namespace

// One table of messages built by the simulated reader's codec: sizes, CRC, and every reader status.
TEST_F(ValidateTest, ValidatePayloadCommand_MessageTable_ResultsAndReports) {
    knownProduct();
    const Bytes u = unit("0001", "DF0201");
    Bytes oneOver = u;
    oneOver.push_back(SimulatedReaderCodec::crc8(u));
    Bytes badCrc = u;
    badCrc.back() ^= 0xFF;
    // Declares 5 data bytes but carries 3, with a good CRC.
    Bytes shortData = bytesFromHex("0001000005DF0201");
    shortData.push_back(SimulatedReaderCodec::crc8(shortData));
    struct Case {
        const char* what;
        Bytes message;
        const char* result;
        Errors errors;
    };
    const std::vector<Case> cases{
        {"6 bytes, L = 0", unit("0001"), "ok", {}},
        {"one byte over L + 6", oneOver, "Length", {}},
        {"bad CRC", badCrc, "Crc", {}},
        {"5 bytes", Bytes(u.begin(), u.begin() + 5), "Length", {}},
        {"declared past the end", shortData, "Length", {}},
        {"status 0F", unit("0001", "", 0x0F), "ok", {}},
        {"status C0 is battery normal", unit("0001", "", 0xC0), "ok", {}},
        {"nibble 9", unit("0001", "", 0x09), "StopAction", {{64, "Hardware not supported."}}},
        {"nibble C", unit("0001", "", 0x0C), "StopAction", {{50, "ErrorType_InvalidInput: Data value not support"}}},
        {"nibble D", unit("0001", "", 0x0D), "StopAction",
         {{60, "ErrorType_CommandNotAvailable: Command not available."}}},
        {"nibble 3", unit("0001", "", 0x03), "StopAction", {{61, "ErrorType_Unknown: Error 03"}}},
        {"busy on 0240", unit("0001", "DF59020240", 0x0B), "StopAction",
         {{63, "Device busy with command or waiting for callback: onRequestSetAmount"}}},
        {"busy, no data", unit("0001", "", 0x0B), "StopAction", {{63, "Device Busy"}}},
        {"busy on an unknown command", unit("0001", "DF59021234", 0x0B), "StopAction", {{63, "Device Busy"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->delivered.clear();
        EXPECT_EQ(check(c.message), c.result);
        EXPECT_EQ(recorder->errors(), c.errors);
    }
    EXPECT_EQ(check(u), "ok");
    EXPECT_EQ(last.textOr("apiCommandID"), "0001");
    EXPECT_EQ(last.bytes("apiCommandData").valueOr({}), bytesFromHex("DF0201"));
}

// The same bytes twice in a row are marked as a repeat the second time only.
TEST_F(ValidateTest, ValidatePayloadCommand_SameBytesTwice_MarkedEqual) {
    knownProduct();
    EXPECT_EQ(check(unit("0001", "DF0201")), "ok");
    EXPECT_FALSE(last.boolean("isEqualToPreviousChannelData").valueOr(true));
    EXPECT_EQ(check(unit("0001", "DF0201")), "ok");
    EXPECT_TRUE(last.boolean("isEqualToPreviousChannelData").valueOr(false));
    EXPECT_EQ(check(unit("0001", "DF0202")), "ok");
    EXPECT_FALSE(last.boolean("isEqualToPreviousChannelData").valueOr(true));
}

// Session refusals come 0.12 s later as the only report: an enciphered unit before any session (246), nibble A (248).
TEST_F(ValidateTest, ValidatePayloadCommand_SessionRefusals_ReportedAfter120ms) {
    knownProduct();
    struct Case {
        const char* what;
        Bytes message;
        bool enciphered;
        Errors report;
    };
    const std::vector<Case> cases{
        {"enciphered, no session", Bytes(16, 0x5A), true, {{246, "Invalid session (E02)."}}},
        {"nibble A", unit("0001", "", 0x0A), false, {{248, "Invalid session (E03)."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->delivered.clear();
        EXPECT_EQ(check(c.message, c.enciphered), "StopAction");
        scheduler->runFor(119ms);
        EXPECT_TRUE(recorder->delivered.empty());
        scheduler->runFor(2ms);
        EXPECT_EQ(recorder->errors("PS_onSessionError:"), c.report);
        EXPECT_EQ(recorder->delivered.size(), 1u);
    }
}

// While the product is unknown an unknown status stops the message without a report.
TEST_F(ValidateTest, ValidatePayloadCommand_UnknownStatusUnknownProduct_Silent) {
    EXPECT_EQ(check(unit("5001", "", 0x05)), "StopAction");
    EXPECT_TRUE(recorder->delivered.empty());
}

// Battery: low is reported once; critically low is reported and stops all but Init, update and power-off messages.
TEST_F(ValidateTest, ValidatePayloadCommand_Battery_ReportsAndStops) {
    knownProduct();
    struct Case {
        const char* what;
        Bytes message;
        const char* result;
        std::vector<long long> reports;
    };
    const std::vector<Case> cases{
        {"low", unit("0001", "", 0x4F), "ok", {34}},
        {"low again", unit("0239", "", 0x40), "ok", {}},
        {"normal", unit("0001", "", 0x00), "ok", {}},
        {"low on a transaction-flow message", unit("0204", "", 0x40), "ok", {}},
        {"critically low on device information", unit("0001", "", 0x80), "StopAction", {35}},
        {"critically low on the Init result", unit("5001", "", 0x80), "ok", {35}},
        {"critically low on an update reply", unit("0301", "", 0x80), "ok", {35}},
        {"critically low on power-off", unit("030E", "", 0x80), "ok", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->delivered.clear();
        EXPECT_EQ(check(c.message), c.result);
        std::vector<long long> reports;
        for (const auto& [n, text] : recorder->errors("PS_onBatteryLow:")) reports.push_back(n);
        EXPECT_EQ(reports, c.reports);
    }
    // Right after a start-EMV command a transaction-flow message reports its low battery.
    tempData().updateOutCmdDictionary(
        [](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_IsAfterStartEmvWithData", true); });
    recorder->delivered.clear();
    EXPECT_EQ(check(unit("0204", "", 0x40)), "ok");
    EXPECT_EQ(recorder->named("PS_onBatteryLow:").size(), 1u);
}

// During a session enciphered units are deciphered; clear ones pass only for the messages sent outside it.
TEST_F(ValidateTest, ValidatePayloadCommand_DuringSession_ClearUnitsRefused) {
    knownProduct();
    const Bytes token = bytesFromHex("0F0E0D0C0B0A0908");
    session().setCurrentSessionToken(hexFromBytes(token), "test");
    const Bytes answer = unit("0239", "DF0201");
    EXPECT_EQ(check(SimulatedPayloadCodec::encipher(answer, token), true), "ok");
    EXPECT_EQ(last.textOr("apiCommandID"), "0239");
    EXPECT_EQ(check(answer), "Crc");
    EXPECT_EQ(check(unit("5001", "DF0201")), "ok");
    EXPECT_EQ(check(unit("030C")), "ok");
    EXPECT_EQ(check(unit("0239", "", 0x0D)), "StopAction");
    // Enciphered under another key: the padding does not hold.
    EXPECT_EQ(check(SimulatedPayloadCodec::encipher(answer, bytesFromHex("1111111111111111")), true), "Crc");
}

namespace {
using ForceDisconnectTest = LinkedControllerFixture;
}  // namespace

// Force-disconnect traffic refused with A, B or D drops the link and passes on as valid.
TEST_F(ForceDisconnectTest, ValidatePayloadCommand_RefusedForceDisconnect_DropsLinkAndPasses) {
    for (const auto& [id, status] : std::vector<std::pair<std::string, std::uint8_t>>{
             {"002B", 0x0A}, {"802A", 0x0B}, {"002B", 0x0D}}) {
        SCOPED_TRACE(id + " " + std::to_string(status));
        if (!reader->reader()->isConnected()) {
            ASSERT_TRUE(connectSeeded());
        }
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        const auto result = main->validatePayloadCommand(unit(id, "", status), false);
        scheduler->runFor(100ms);
        EXPECT_EQ(outcome(result), "ok");
        EXPECT_FALSE(reader->reader()->isConnected());
        EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
    }
    scheduler->runFor(1s);
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_TRUE(recorder->named("PS_onSessionError:").empty());
}
