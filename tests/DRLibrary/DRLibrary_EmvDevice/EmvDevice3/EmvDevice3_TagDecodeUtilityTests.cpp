// The device-information decoder, the battery table and the encryption-method
// code; the decoder on the simulated reader's own answer; the per-request
// options the prompt acknowledgement reads.
#include "EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_CAPK/VASMerchantConfig.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"
#include "Simulators/SimulatedDeviceInformation.h"

namespace emvtest {
namespace {

using trovix::EmvDevice3_TagDecodeUtility;
using U = EmvDevice3_TagDecodeUtility;
using simulators::SimulatedDeviceInformation;

Dictionary decode(const Dictionary& tags) { return U::decodeDeviceInfoTlv(tags); }

}  // namespace

// Each entry comes from its own tag: hex entries unchanged, ASCII entries from hex, flags from the decimal reading.
TEST(TagDecodeUtility, DecodeDeviceInfoTlv_EachSourceTag_ItsEntry) {
    struct Case {
        const char* tag;
        const char* value;
        const char* key;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"DF12", "4857", "hardwareVersion", "HW"},       {"D3", "0500ABCD", "productID", "0500ABCD"},
        {"DF25", "0001", "vendorID", "0001"},            {"D4", "3031", "formatID", "01"},
        {"D5", "312E30", "applicationVersion", "1.0"},   {"D6", "42", "bootloaderVersion", "B"},
        {"D7", "312E3032", "firmwareVersion", "1.02"},   {"DF5E", "5453", "terminalSettingVersion", "TS"},
        {"DF5D", "4453", "deviceSettingVersion", "DS"},  {"DF0F", "4342", "coprocessorBootloaderVersion", "CB"},
        {"DA", "01", "isCharging", true},                {"DA", "00", "isCharging", false},
        {"DB", "01", "isUsbConnected", true},            {"DF3F", "00", "isSupportedNfc", false},
        {"DF05", "FFFF0001", "pinKsn", "FFFF0001"},      {"DF06", "0102", "emvKsn", "0102"},
        {"DF07", "0103", "trackKsn", "0103"},            {"DF08", "0104", "macKsn", "0104"},
        {"DF31", "0105", "csn", "0105"},                 {"D8", "0106", "uid", "0106"},
        {"DF834F", "4944", "bID", "ID"},                 {"DF8328", "5A4D", "modelName", "ZM"},
        {"DF8349", "0107", "nfcKsn", "0107"},            {"DF834A", "0108", "messageKsn", "0108"},
        {"DF8363", "3031", "publicKeyVersion", "01"},    {"DF5F", "3032", "caKeyVersion", "02"},
        {"DF8625", "4657", "firmwareID", "FW"},          {"DF8626", "424C", "bootloaderID", "BL"},
        {"DF8237", "3837", "batteryPercentage", "87"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.value);
        const Dictionary out = decode(Dictionary{{c.tag, c.value}});
        ASSERT_EQ(out.size(), 1u);
        const Value* v = out.get(c.key);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, c.expected);
    }
    EXPECT_TRUE(decode(Dictionary{}).empty());
}

// The edge cases of the decoder's own rules.
TEST(TagDecodeUtility, DecodeDeviceInfoTlv_EdgeCases_AsTheRulesSay) {
    // D9 0A28 is 2600: 0.559 V, 0 %.
    Dictionary d = decode(Dictionary{{"D9", "0A28"}});
    EXPECT_EQ(d.textOr("batteryLevel"), "0.559");
    EXPECT_EQ(d.textOr("batteryPercentage"), "0");
    // DF8237 replaces D9's percentage, not its level.
    d = decode(Dictionary{{"D9", "0A28"}, {"DF8237", "3837"}});
    EXPECT_EQ(d.textOr("batteryLevel"), "0.559");
    EXPECT_EQ(d.textOr("batteryPercentage"), "87");
    // DF8239 is the level as text, its percentage by the table.
    d = decode(Dictionary{{"D9", "0A28"}, {"DF8239", "332E3735"}});
    EXPECT_EQ(d.textOr("batteryLevel"), "3.75");
    EXPECT_EQ(d.textOr("batteryPercentage"), "54");
    // Track groups.
    d = decode(Dictionary{{"DF40", "010001"}});
    EXPECT_EQ(d, (Dictionary{{"isSupportedTrack1", true}, {"isSupportedTrack2", false}, {"isSupportedTrack3", true}}));
    d = decode(Dictionary{{"DF40", "0101"}});
    EXPECT_EQ(d, (Dictionary{{"isSupportedTrack1", false}, {"isSupportedTrack2", false}, {"isSupportedTrack3", false}}));
    // Serial number: 00 pairs dropped, a last odd character ignored.
    EXPECT_EQ(decode(Dictionary{{"DF826E", "3100320033"}}).textOr("serialNumber"), "123");
    EXPECT_EQ(decode(Dictionary{{"DF826E", "0031003"}}).textOr("serialNumber"), "1");
    // Empty IDs give nothing.
    EXPECT_TRUE(decode(Dictionary{{"DF8625", ""}, {"DF8626", ""}}).empty());
    // The main processor's version only beside a coprocessor's.
    d = decode(Dictionary{{"D7", "3132"}});
    EXPECT_EQ(d, (Dictionary{{"firmwareVersion", "12"}}));
    d = decode(Dictionary{{"D7", "3132"}, {"DF10", "3334"}});
    EXPECT_EQ(d, (Dictionary{{"firmwareVersion", "12"}, {"coprocessorVersion", "34"}, {"mainProcessorVersion", "12"}}));
}

// A value that is not hex text, or whose bytes are not ASCII, leaves its entry out and the rest in place.
TEST(TagDecodeUtility, DecodeDeviceInfoTlv_BadValues_NoEntry) {
    const Dictionary d = decode(Dictionary{{"D7", "31ZZ"},
                                           {"D3", "05 00"},
                                           {"D9", "GG"},
                                           {"DA", "X1"},
                                           {"DF40", "01000Z"},
                                           {"DF826E", "31-32"},
                                           {"DF12", "FF41"},
                                           {"DF8625", Value(Bytes{0x41})},
                                           {"DF5F", "3031"}});
    EXPECT_EQ(d, (Dictionary{{"caKeyVersion", "01"}}));
}

// The table walk: at or below an entry gives the index before it; letters give 0.
TEST(TagDecodeUtility, BatteryVoltageToPercentage_TableEdges_IndexBelow) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"3.397", "0"}, {"3.398", "0"}, {"3.443", "1"}, {"3.5", "2"},   {"4.11", "99"}, {"4.110", "99"},
        {"4.2", "100"}, {"5", "100"},   {"0", "0"},     {"", "0"},      {"abc", "0"},   {"3.7V", "0"},
        {"-4", "0"},    {"4.2.1", "100"}, {"3.0.9", "0"}};
    for (const auto& [voltage, percentage] : cases) EXPECT_EQ(U::batteryVoltageToPercentage(voltage), percentage) << voltage;
    const auto& t = U::VOLTAGE_PERCENTAGE();
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_LT(t[i - 1], t[i]) << i;
}

// The code's six groups map to their global values; a short code gives an empty record.
TEST(TagDecodeUtility, GetEncryptionMethodDict_Codes_GlobalValues) {
    using namespace trovix;
    const auto record = [](int alg, std::optional<int> mode, int pad, int key, int fmt, int enc) {
        Dictionary d{{kEmvDevice3_EncryptionMethod_EncryptionAlgorithm, alg},
                     {kEmvDevice3_EncryptionMethod_PaddingMethod, pad},
                     {kEmvDevice3_EncryptionMethod_KeyManagement, key},
                     {kEmvDevice3_EncryptionMethod_TrackFormat, fmt},
                     {kEmvDevice3_EncryptionMethod_TrackEncoding, enc}};
        if (mode) d.set(kEmvDevice3_EncryptionMethod_EncryptionMode, *mode);
        return d;
    };
    EXPECT_EQ(U::getEncryptionMethodDict("000000000000"), record(14, 19, 5, 21, 26, 30));
    EXPECT_EQ(U::getEncryptionMethodDict("001101001011"), record(15, 20, 6, 22, 27, 31));
    EXPECT_EQ(U::getEncryptionMethodDict("010010010100"), record(16, 19, 7, 23, 28, 30));
    EXPECT_EQ(U::getEncryptionMethodDict("011111011112XYZ"), record(17, 20, 8, 24, 29, 32));
    EXPECT_EQ(U::getEncryptionMethodDict("111211111119"), record(18, std::nullopt, 8, 25, 29, 32));
    EXPECT_TRUE(U::getEncryptionMethodDict("00000000000").empty());
    EXPECT_TRUE(U::getEncryptionMethodDict("").empty());
}

// The value classes start empty (and the VAS mode at 0).
TEST(ReaderValueClasses, Initialisers_InitialValues) {
    const trovix::CAPK capk;
    for (const std::string* p : {&capk.location(), &capk.index(), &capk.size(), &capk.rid(), &capk.modulus(),
                                 &capk.exponent(), &capk.checksum(), &capk.expiryDate()})
        EXPECT_TRUE(p->empty());
    const trovix::VASMerchantConfig vas;
    EXPECT_EQ(vas.protocolMode(), 0);
    EXPECT_TRUE(vas.merchantID().empty() && vas.filter().empty() && vas.url().empty());
    auto& option = trovix::EmvDevice3_InputOption::sharedInstance();
    EXPECT_FALSE(option.updateCAPKOption_isRemoveCAPK());
    EXPECT_FALSE(option.displayPromptOption_isDisplayOnly());
    EXPECT_TRUE(option.readTerminalSetting_inputTag().empty());
}

namespace {

class DeviceInfoReaderTest : public LinkedControllerFixture {};

}  // namespace

// The simulated reader's scripted device information reaches the callback record decoded.
TEST_F(DeviceInfoReaderTest, GetDeviceInfo_SimulatedReaderAnswer_DecodedRecord) {
    SimulatedDeviceInformation::script(*reader);
    main->getDeviceInfo();
    scheduler->runFor(1s);
    EXPECT_TRUE(reader->scriptDone());
    const auto info = recorder->named("PS_onReturnDeviceInfo:");
    ASSERT_EQ(info.size(), 1u);
    const Dictionary d = info[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr({});
    EXPECT_EQ(d, (Dictionary{{"productID", "0500ABCD"},
                             {"firmwareVersion", "1.00.03"},
                             {"batteryLevel", "0.559"},
                             {"batteryPercentage", "87"},
                             {"isCharging", false},
                             {"isSupportedTrack1", true},
                             {"isSupportedTrack2", false},
                             {"isSupportedTrack3", true},
                             {"serialNumber", "123"}}));
}

// The prompt acknowledgement reports a display-only prompt or a keypad request by the request's option.
TEST_F(DeviceInfoReaderTest, DisplayPromptAck_InputOption_DisplayingOrKeypad) {
    auto& option = trovix::EmvDevice3_InputOption::sharedInstance();
    for (bool displayOnly : {true, false}) {
        SCOPED_TRACE(displayOnly);
        recorder->delivered.clear();
        option.setDisplayPromptOption_isDisplayOnly(displayOnly);
        tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandName", "HostCmd_DisplayPrompt_0x8134"); });
        reader->sendMessage("0135", 0x00, SimulatedPayloadCodec::tlv("DE", Bytes{0x00}));
        scheduler->runFor(400ms);
        EXPECT_EQ(recorder->named("PS_onDeviceDisplayingPrompt:").size(), displayOnly ? 1u : 0u);
        EXPECT_EQ(recorder->named("PS_onRequestKeypadResponse:").size(), displayOnly ? 0u : 1u);
    }
}

}  // namespace emvtest
