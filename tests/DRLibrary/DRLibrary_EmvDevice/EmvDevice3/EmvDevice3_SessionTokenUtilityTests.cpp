#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"

using namespace emvtest;
using namespace trovix;

namespace {

const std::string kVendorToken = "0123456789ABCDEF";
const Bytes kRandom = bytesFromHex("1122334455667788");

// The reader's Init answer fields as the simulated reader builds them.
Dictionary initAnswer(const std::string& mode, const Bytes& encField) {
    Dictionary tlv;
    if (!mode.empty()) tlv.set("DF8303", mode);
    if (!encField.empty()) tlv.set("DF826F", hexFromBytes(encField));
    return tlv;
}

class SessionTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
        session().setCurrentVendorToken(kVendorToken, "test");
        session().setCurrentSessionMode("00", "test");
    }
};

}  // namespace

// The simulated reader's answer yields the token it derived itself; the session is then up.
TEST_F(SessionTest, HandleSessionTokenTlvDict_ReaderAnswer_YieldsItsToken) {
    const auto reader = SimulatedPayloadCodec::handshake(bytesFromHex(kVendorToken), kRandom);
    const auto result = session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("00", reader.encRandomNumberAndKcv));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->textOr("errorMessage"), "");
    EXPECT_EQ(session().getCurrentSessionToken("test"), hexFromBytes(reader.sessionToken));
    EXPECT_EQ(session().getCurrentSessionToken("test").size(), 16u);
    EXPECT_TRUE(session().isSessionInitialized());
}

// Bad session fields give 247 (S01, S02) or 248 (S03) at once, and store no token.
TEST_F(SessionTest, HandleSessionTokenTlvDict_BadFields_ErrorsAtOnce) {
    const Bytes good = SimulatedPayloadCodec::handshake(bytesFromHex(kVendorToken), kRandom).encRandomNumberAndKcv;
    const Bytes wrongVendor =
        SimulatedPayloadCodec::handshake(bytesFromHex("FEDCBA9876543210"), kRandom).encRandomNumberAndKcv;
    struct Case {
        const char* what;
        std::string vendorToken;
        Bytes field;
        int number;
        const char* message;
    };
    const std::vector<Case> cases{
        {"wrong vendor token", kVendorToken, wrongVendor, 247, "Invalid vendorToken (S01)"},
        {"field of 10 bytes", kVendorToken, Bytes(good.begin(), good.begin() + 10), 247, "Invalid vendorToken (S02)"},
        {"field of 12 bytes", kVendorToken, [&] { Bytes b = good; b.push_back(0); return b; }(), 247,
         "Invalid vendorToken (S02)"},
        {"vendor token of 14 digits", "0123456789ABCD", good, 247, "Invalid vendorToken (S02)"},
        {"no field", kVendorToken, {}, 248, "Invalid session (S03)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session().setCurrentVendorToken(c.vendorToken, "test");
        const auto result = session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("00", c.field));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), c.number);
        EXPECT_EQ(result->textOr("errorMessage"), c.message);
        EXPECT_EQ(result->textOr(kEmvDevice3_Wrapper_StringData1), c.message);
        EXPECT_FALSE(session().isSessionInitialized());
    }
}

// Two answers without a session mode within 1.2 s: one report, 1.2 s after the second, which clears the session.
TEST_F(SessionTest, HandleSessionTokenTlvDict_NoModeTwice_ReportedOnceLater) {
    const auto start = scheduler->now();
    EXPECT_FALSE(session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("", {})));
    scheduler->runFor(800ms);
    EXPECT_FALSE(session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("", {})));
    scheduler->runFor(1190ms);
    EXPECT_TRUE(recorder->named("PS_onSessionError:").empty());
    scheduler->runFor(20ms);
    const auto reports = recorder->named("PS_onSessionError:");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(channeltest::secondsSince(start, reports[0].at), 2.0, 0.001);
    EXPECT_EQ(recorder->errors("PS_onSessionError:"),
              (std::vector<std::pair<long long, std::string>>{{245, "Firmware do not support session mode."}}));
    EXPECT_EQ(session().getCurrentVendorToken("test"), "");
}

// An answer without a mode followed within 1.2 s by a good one: a session and no error.
TEST_F(SessionTest, HandleSessionTokenTlvDict_NoModeThenGood_NoError) {
    EXPECT_FALSE(session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("", {})));
    scheduler->runFor(500ms);
    const auto reader = SimulatedPayloadCodec::handshake(bytesFromHex(kVendorToken), kRandom);
    ASSERT_TRUE(session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("00", reader.encRandomNumberAndKcv)));
    scheduler->runFor(3s);
    EXPECT_TRUE(recorder->named("PS_onSessionError:").empty());
    EXPECT_TRUE(session().isSessionInitialized());
}

// Deciphering checks every pad byte; a bad pad fails like a bad CRC, also on the legacy path (W01).
TEST_F(SessionTest, Decrypt_BadPadding_Refused) {
    const Bytes token = bytesFromHex("A1B2C3D4E5F60718");
    session().setCurrentSessionToken(hexFromBytes(token), "test");
    const Bytes unit = SimulatedReaderCodec::payloadCommand("0001", bytesFromHex("DF0201"));
    EXPECT_EQ(session().getDecryptCommandData_EmvDevice(SimulatedPayloadCodec::encipher(unit, token)), unit);

    // Last byte says 2 pad bytes, the one before it is not 2.
    Bytes badPad = unit;
    badPad.resize(14, 0x00);
    badPad.push_back(0x07);
    badPad.push_back(0x02);
    const Bytes enciphered = CH3_Encryption_DES_SC::encrypt_CBC(badPad, token);
    EXPECT_FALSE(session().getDecryptCommandData_EmvDevice(enciphered));
    EXPECT_FALSE(session().getDecryptCommandData_EmvDevice(Bytes(7, 0x11)));

    const auto legacy = session().getDecryptCommandDict_OldFormat(0x27, 0x40, hexFromBytes(enciphered));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->textOr("errorMessage"), "Invalid session (W01)");
    EXPECT_EQ(legacy->textOr("commandDataString"), "");
    EXPECT_FALSE(session().getDecryptCommandDict_OldFormat(0xF1, 0x40, hexFromBytes(enciphered)));

    // A legacy body that comes back whole: its CRC is checked and dropped.
    const Bytes body = bytesFromHex("0102030405");
    const auto good = session().getDecryptCommandDict_OldFormat(
        0x27, 0x40, hexFromBytes(session().getEncryptedCommandData_OldFormat(body)));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->textOr("errorMessage"), "");
    EXPECT_EQ(good->textOr("commandDataString"), "0102030405");
}

// The debug hook hears the modes and the outcome, never the vendor token, the random number or the session token.
TEST_F(SessionTest, DebugHook_Handshake_NoSecrets) {
    std::vector<std::string> lines;
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { lines.push_back(line); });
    const auto reader = SimulatedPayloadCodec::handshake(bytesFromHex(kVendorToken), kRandom);
    session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("00", reader.encRandomNumberAndKcv));
    session().setCurrentVendorToken("FEDCBA9876543210", "test");
    session().handleSessionTokenTlvDict_AllCmdFormat(initAnswer("00", reader.encRandomNumberAndKcv));
    EmvDevice3_MainController::setDebugHook({});
    EXPECT_FALSE(lines.empty());
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        for (const std::string& secret : {kVendorToken, std::string("FEDCBA9876543210"), hexFromBytes(kRandom),
                                          hexFromBytes(reader.sessionToken), hexFromBytes(reader.encRandomNumberAndKcv)})
            EXPECT_EQ(line.find(secret), std::string::npos);
    }
}
