// Configuration, CAPK, report, prompt, key-exchange, integrity and session
// requests: the exact payload each leaves with, the input errors (one
// report, nothing sent) and the old-firmware hand-offs.
#include "EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using trovix::CAPK;
using trovix::EmvDevice3_InputOption;

// Expected messages are compared in full, so these prefixes are part of what the tests fix: a
// reworded prefix in the controller fails every row built on it. In the tests below this one goes
// with code 52.
constexpr const char* kOutOfRange = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange: ";
// This prefix does not settle the numeric code: a missing operator, apn or username is expected as
// 52, while a missing password or a second tag in a one-tag write is expected as 50.
constexpr const char* kInvalid = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: ";

// Drives the controller against a simulated reader on a virtual clock. A test makes a request,
// then calls sent() or onlySent() for what the reader took and errors() for what the caller was
// told; each of these runs the clock first. errors() also empties the recorder, so any other
// callback record has to be read before it. legacyProduct() moves the following requests to the
// old-firmware route.
class SettingsCommandTest : public LinkedControllerFixture {
protected:
    // Every command is answered, so that the next one finds the controller free.
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        // An answer's ID is the request's without the leading 8 and plus one, as 8270 gives 0271.
        // DE 01 is a failure status, which is enough here: the tests on these commands look at
        // what was sent, and a failed answer ends the request just as well.
        for (const auto& [command, answer] : std::vector<std::pair<const char*, const char*>>{
                 {"8270", "0271"}, {"8272", "0273"}, {"8280", "0281"}, {"8282", "0283"}, {"8284", "0285"},
                 {"8286", "0287"}, {"8288", "0289"}, {"828A", "028B"}, {"8034", "0035"}, {"8050", "0051"}})
            reader->always(command).answer(answer, 0x00, tlv("DE", "01"));
        reader->always("8010").answer("0011", 0x00, {});
        // Unlike the commands above, the prompt gets the success status 00, because the prompt
        // test also checks the record made from the acknowledgement.
        reader->always("8134").answer("0135", 0x00, tlv("DE", "00"));
    }
    void TearDown() override {
        // The options live in a process-wide object that outlasts the fixture. A removal mark,
        // display-only mark or remembered tag left by one test would otherwise change how the next
        // test's answers are read.
        EmvDevice3_InputOption::sharedInstance().setUpdateCAPKOption_isRemoveCAPK(false);
        EmvDevice3_InputOption::sharedInstance().setDisplayPromptOption_isDisplayOnly(false);
        EmvDevice3_InputOption::sharedInstance().setReadTerminalSetting_inputTag("");
        LinkedControllerFixture::TearDown();
    }
    // The data of every command with this ID the reader took since the last call.
    std::vector<std::string> sent(const std::string& id) {
        // 300 ms of virtual time lets the exchange with the reader finish and also covers the
        // results that are due 120 ms after a call.
        scheduler->runFor(300ms);
        const auto all = takenPayloads(*reader, id);
        // std::exchange stores the new total and hands back the old one, which is 0 for an ID not
        // asked about before. With 2 commands seen earlier and 3 now, only the third is returned.
        // The std::min below keeps the start of the range from passing its end if the list has
        // become shorter.
        const std::size_t before = std::exchange(seen_[id], all.size());
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
    }
    std::string onlySent(const std::string& id) {
        const auto s = sent(id);
        EXPECT_EQ(s.size(), 1u) << id;
        return s.size() == 1 ? s[0] : std::string("<none>");
    }
    // Takes the errors and then drops all delivered records, not only the errors. Each call
    // therefore reports what came since the last one, in order of delivery.
    Errors errors() {
        scheduler->runFor(300ms);
        Errors e = recorder->errors();
        recorder->delivered.clear();
        return e;
    }
    // The product ID in the shared device information selects the old-firmware route. The same
    // recording object is attached each time, so its calls add up when a test switches product
    // twice.
    void legacyProduct(const char* id) {
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", id);
        main->setLegacyControllers(legacy);
    }
    // Builds a key that passes the update checks by default. The empty checksum asks the
    // controller to compute one; a test passes its own exponent or checksum to reach the refusals.
    std::shared_ptr<CAPK> key(const std::string& exponent = "03", const std::string& checksum = "") {
        auto k = std::make_shared<CAPK>();
        k->setLocation("05");
        k->setRid("A000000003");
        k->setIndex("92");
        k->setSize("00B0");
        k->setExponent(exponent);
        k->setModulus("C0FFEE0123");
        k->setChecksum(checksum);
        return k;
    }
    std::shared_ptr<RecordingLegacy> legacy = std::make_shared<RecordingLegacy>();
    // Counts per command ID how many payloads sent() has already handed out. GoogleTest builds a
    // new fixture for each test, so the counts start from nothing.
    std::map<std::string, std::size_t> seen_;
};

// A terminal-setting read sends DF0A with one tag or the caller's list; bad DOLs and refused tags are reported.
TEST_F(SettingsCommandTest, ReadTerminalSetting_Dols_PayloadOrError) {
    struct Case {
        const char* dol;
        const char* payload;  // nullptr: refused
        Errors errors;
        const char* inputTag;
    };
    // The length byte counts the bytes of the tag list, so 9F1A5F2A gives 04. Lower-case input
    // leaves in upper case and is remembered that way. Only a single tag is remembered; a list
    // leaves the option empty. An odd length or a non-hex digit is 53, whereas 00 is good hex that
    // yields no tag and so is 50.
    const Case cases[] = {
        {"9F1A", "DF0A029F1A", {}, "9F1A"},
        {"9F1A5F2A", "DF0A049F1A5F2A", {}, ""},
        {"9F33", "DF0A029F33", {}, "9F33"},
        {"df8401", "DF0A03DF8401", {}, "DF8401"},
        {"DF84", nullptr, {{50, "Invalid Input. Tag DF84 not allowed to read."}}, ""},
        {"9F1A9F06", nullptr, {{50, "Invalid Input. Tag 9F06 not allowed to read."}}, ""},
        {"", nullptr, {{52, "Invalid Input. dol input is empty."}}, ""},
        {"9F1", nullptr, {{53, "Invalid Input. Invalid hex string format."}}, ""},
        {"9FZZ", nullptr, {{53, "Invalid Input. Invalid hex string format."}}, ""},
        {"00", nullptr, {{50, "Invalid Input. Failed to decode the dol."}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dol);
        // Without this reset a refused row, or one with several tags, would find the tag
        // remembered by an earlier row and could not show that nothing was stored.
        EmvDevice3_InputOption::sharedInstance().setReadTerminalSetting_inputTag("");
        main->readTerminalSetting(Value(c.dol));
        if (c.payload) EXPECT_EQ(onlySent("8270"), c.payload);
        else EXPECT_TRUE(sent("8270").empty());
        EXPECT_EQ(errors(), c.errors);
        EXPECT_EQ(EmvDevice3_InputOption::sharedInstance().readTerminalSetting_inputTag(), c.inputTag);
    }
}

// A one-tag write goes in E0 after its checks; a content rejection is a failed result 0.12 s later, not an error.
TEST_F(SettingsCommandTest, UpdateTerminalSetting_Inputs_PayloadErrorOrDelayedResult) {
    // One byte over the limit: three for the tag, one for the length and 117 (hex 75) of value
    // make 121, against the 120 that a one-tag write allows.
    const std::string longTlv = "DF8272" "75" + std::string(234, 'A');  // 242 hex characters
    struct Case {
        std::string tlv;
        bool several;
        const char* payload;  // nullptr: nothing sent
        Errors errors;
        long long result;  // 0: no result record
    };
    // A one-tag write is wrapped in E0 and a several-tag write in E1, each with the byte count:
    // 9F1A020840 is five bytes, hence E005. Malformed text splits in two: an odd number of digits
    // is an immediate error 53, while ZZZZ, even but not hex, becomes the delayed result 212. 9F33
    // is well formed and still ends as result 216.
    const std::vector<Case> cases = {
        {"9F1A020840", false, "E0059F1A020840", {}, 0},
        {"9F1A03084000",
         false,
         nullptr,
         {{52, std::string(kOutOfRange) + "The value length of tag 9F1A should be 2 byte(s)."}},
         0},
        {"9F1A0208405F2A020840",
         false,
         nullptr,
         {{50, std::string(kInvalid) + "Call updateTerminalSettings to update multiple tags."}},
         0},
        {"9F3302E0F8", false, nullptr, {}, 216},
        {"ZZZZ", false, nullptr, {}, 212},
        {"", false, nullptr, {{52, std::string(kOutOfRange) + "TLV is empty."}}, 0},
        {"9F1A02084",
         false,
         nullptr,
         {{53, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format."}},
         0},
        {longTlv, false, nullptr, {{52, std::string(kOutOfRange) + "Max TLV length is 120 bytes."}}, 0},
        {longTlv, true, nullptr, {}, 0},
        {"9F1A0208405F2A020840", true, "E10A9F1A0208405F2A020840", {}, 0},
        {"ZZZZ", true, nullptr, {}, 212},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tlv + (c.several ? " (several)" : ""));
        recorder->delivered.clear();
        if (c.several) main->updateTerminalSettings(Value(c.tlv));
        else main->updateTerminalSetting(Value(c.tlv));
        // The clock moves only when the scheduler is run, so this is the exact moment of the call
        // and the delay can be compared for equality with 120 ms.
        const auto called = scheduler->now();
        const std::string name =
            c.several ? "PS_onReturnUpdateTerminalSettingsResult:" : "PS_onReturnUpdateTerminalSettingResult:";
        const auto results = recorder->named(name);
        EXPECT_TRUE(results.empty());  // not before the call has returned
        // The long several-tag row has no payload in the table but is sent, so it has a branch of
        // its own. Its 121 bytes are hex 79, which still fits a single length byte.
        if (c.payload) EXPECT_EQ(onlySent("8272"), c.payload);
        else if (c.tlv == longTlv && c.several) EXPECT_EQ(onlySent("8272"), "E179" + longTlv);  // no length limit
        else EXPECT_TRUE(sent("8272").empty());
        if (c.result) {
            // Read a second time because the calls to sent() and onlySent() above have now moved
            // the clock past the 120 ms. It has to come before errors(), which would discard the
            // record.
            const auto after = recorder->named(name);
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].at - called, 120ms);
            EXPECT_EQ(after[0].record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(0), c.result);
            EXPECT_FALSE(after[0].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
        }
        EXPECT_EQ(errors(), c.errors);
    }
}

// Old firmware: one-tag reads and writes go to the legacy controller; a several-tag write reaches it as "".
TEST_F(SettingsCommandTest, TerminalSettings_OldFirmware_ForwardedOrRefused) {
    legacyProduct("ProductID_OldFW_ZodeRer");
    main->readTerminalSetting(Value("9F1A"));
    main->readTerminalSetting(Value("9F1A5F2A"));
    main->updateTerminalSetting(Value("9F1A020840"));
    main->updateTerminalSettings(Value("9F1A0208405F2A020840"));
    // The read of two tags is refused by the controller itself, so the legacy controller sees
    // three calls from four requests.
    EXPECT_EQ(errors(), (Errors{{50, "Invalid Input. Read multiple tags not supported."}}));
    EXPECT_EQ(legacy->operations(),
              (std::vector<std::string>{"readTerminalSetting:", "updateTerminalSetting:", "updateTerminalSetting:"}));
    EXPECT_EQ(legacy->calls[0].input, Value("9F1A"));
    EXPECT_EQ(legacy->calls[1].input, Value("9F1A020840"));
    EXPECT_EQ(legacy->calls[2].input, Value(""));
    EXPECT_TRUE(sent("8270").empty());
    EXPECT_TRUE(sent("8272").empty());
}

// GPRS: each field's presence and length is checked in order; the value is laid out with two-digit lengths in E0.
TEST_F(SettingsCommandTest, UpdateGprsSettings_Inputs_PayloadOrError) {
    // The username is present but empty. That is allowed and takes a bare 00 length, while a
    // missing key is an error.
    const Dictionary full{{"operator", "ABC"}, {"apn", "web"}, {"username", ""}, {"password", "pw"}};
    main->updateGprsSettings(Value(full));
    // The operator's length counts the 01 byte that follows it, so three characters give 04; the
    // other lengths count their text alone. The fields take 5, 4, 1 and 3 bytes, 13 in all (0D),
    // and with the tag and its length the template holds 17 (11).
    const std::string value = "0401" + hexOf("ABC") + "03" + hexOf("web") + "00" "02" + hexOf("pw");
    EXPECT_EQ(onlySent("8272"), "E011" "DF82380D" + value);
    struct Case {
        const char* what;
        Dictionary settings;
        Errors errors;
    };
    // Changes one field of the complete settings, so that each row fails for a single reason. A
    // null value takes the key out altogether, which differs from setting it to empty text.
    auto with = [&](const char* key, Value v) {
        Dictionary d = full;
        if (v.isNull()) d.remove(key);
        else d.set(key, std::move(v));
        return d;
    };
    const std::vector<Case> cases = {
        {"no operator", with("operator", {}), {{52, std::string(kInvalid) + "operator is missing."}}},
        {"no apn", with("apn", {}), {{52, std::string(kInvalid) + "apn is missing."}}},
        {"no username", with("username", {}), {{52, std::string(kInvalid) + "username is missing."}}},
        {"no password", with("password", {}), {{50, std::string(kInvalid) + "password is missing."}}},
        // Two digits hold the length: 99 characters of an operator (its length plus one) and 100 of the others do not
        // fit.
        {"operator of 99",
         with("operator", std::string(99, 'o')),
         {{52, std::string(kOutOfRange) + "Invalid operator length."}}},
        {"apn of 100", with("apn", std::string(100, 'a')), {{52, std::string(kOutOfRange) + "Invalid apn length."}}},
        {"password of 128",
         with("password", std::string(128, 'p')),
         {{52, std::string(kOutOfRange) + "Invalid password length."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main->updateGprsSettings(Value(c.settings));
        EXPECT_EQ(errors(), c.errors);
        EXPECT_TRUE(sent("8272").empty());
    }
    // The longest operator that fits: 98 characters plus the 01 byte make 99, written as the
    // decimal digits 99 and not as hex 63. The whole value is 108 bytes, still under 128, so its
    // length takes one byte and the offset of 8 characters lands on the operator's length.
    main->updateGprsSettings(Value(with("operator", std::string(98, 'o'))));
    const std::string big = onlySent("8272");
    EXPECT_EQ(big.substr(big.find("DF8238") + 8, 4), "9901");  // after DF8238 and its length
    legacyProduct("ProductID_OldFW_ZodIdiza");
    // The field checks run ahead of the firmware check: incomplete settings are reported as such
    // even on a reader that would refuse complete ones.
    main->updateGprsSettings(Value(with("apn", {})));
    main->updateGprsSettings(Value(full));
    main->readGprsSettings();
    EXPECT_EQ(errors(), (Errors{{52, std::string(kInvalid) + "apn is missing."},
                                {60, "Device not support this function"},
                                {60, "Device not support this function"}}));
}

// Wi-Fi: texts as ASCII and the port as four little-endian bytes in E1; a port that is not a whole number is refused.
TEST_F(SettingsCommandTest, WiFiSettings_ReadAndUpdate_PayloadOrError) {
    main->readWiFiSettings();
    // Four tags of three bytes each make the list 12 bytes long, hence 0C.
    EXPECT_EQ(onlySent("8270"), "DF0A0CDF8209DF820ADF8214DF8212");
    main->readGprsSettings();
    EXPECT_EQ(onlySent("8270"), "DF0A03DF8238");
    main->updateWiFiSettings(Value(Dictionary{{"ssid", "AB"}, {"portNumber", "8080"}}));
    // Port 8080 is hex 1F90, sent lowest byte first as 90 1F 00 00. The items take 6 and 8 bytes,
    // which gives 0E; settings that were not given are left out.
    EXPECT_EQ(onlySent("8272"), "E10E" "DF8209024142" "DF821204901F0000");
    // The last value is a whole number but does not fit in four bytes. An empty port counts as
    // given and is refused, whereas leaving the key out is allowed, as the later write of the ssid
    // alone shows.
    for (const char* port : {"80.5", "", "-1", "99999999999"}) {
        SCOPED_TRACE(port);
        main->updateWiFiSettings(Value(Dictionary{{"portNumber", port}}));
        EXPECT_EQ(errors(), (Errors{{50, std::string(kInvalid) + "Invalid portNumber 1."}}));
        EXPECT_TRUE(sent("8272").empty());
    }
    legacyProduct("ProductID_OldFW_ZodeRer");
    // The port is checked before the old firmware is refused, so a bad port gives 50 here and not
    // 60.
    main->updateWiFiSettings(Value(Dictionary{{"portNumber", "80.5"}}));
    main->updateWiFiSettings(Value(Dictionary{{"ssid", "AB"}}));
    EXPECT_EQ(errors(), (Errors{{50, std::string(kInvalid) + "Invalid portNumber 1."},
                                {60, "Device not support this function"}}));
}

// AID: the page is padded to four bytes before the field list; an empty aid is sixteen FF bytes.
TEST_F(SettingsCommandTest, Aid_ReadAndUpdate_PayloadOrError) {
    main->readAID(Value("1"));
    // The field list is 35 bytes long (23) and names DF837C, the page tag, again as its first
    // entry.
    EXPECT_EQ(onlySent("8270"),
              "DF837C0400000001" "DF0A23DF837C9F069F09DF8120DF8121DF8122DF20DF21DF22979F49DF24DF25DF26DF239F1B");
    main->updateAID(Value(Dictionary{{"aid", ""}, {"unknownKey", "01"}, {"terminalType", "22"}}));
    // The unknown key is dropped without an error. The aid item takes 19 bytes and the terminal
    // type 4, which makes 23, or 17 in hex.
    EXPECT_EQ(onlySent("8272"), "E117" "9F0610" + std::string(32, 'F') + "9F350122");
    errors();  // the answers of this script's reader
    main->updateAID(Value(Dictionary{{"appVersion", "00G1"}}));
    main->readAID(Value(""));
    legacyProduct("ProductID_OldFW_ZodeRer");
    // An empty page is reported as bad input on old firmware too; the refusal with 60 comes only
    // for a page that would have been accepted.
    main->readAID(Value(""));
    main->readAID(Value("1"));
    main->updateAID(Value(Dictionary{{"aid", ""}}));
    EXPECT_EQ(errors(), (Errors{{53, "Invalid hex string format of appVersion"},
                                {50, "Invalid page input"},
                                {50, "Invalid page input"},
                                {60, "Device not support this function"},
                                {60, "Device not support this function"}}));
    EXPECT_TRUE(sent("8270").empty());
    EXPECT_TRUE(sent("8272").empty());
}

// CAPK detail, location and report requests check their fields' lengths before anything is sent.
TEST_F(SettingsCommandTest, CapkAndReportRequests_Inputs_PayloadOrError) {
    main->getCAPKList();
    EXPECT_EQ(onlySent("8280"), "");  // not a USB link: the whole list, no start location
    main->getCAPKDetail(Dictionary{{"location", "05"}});
    EXPECT_EQ(onlySent("8282"), "DF824A0105");
    main->findCAPKLocation(Value(Dictionary{{"rid", "A000000003"}, {"index", "92"}}));
    EXPECT_EQ(onlySent("8284"), "DF824B05A000000003" "9F220192");
    main->getEmvReport(Value("01"));
    EXPECT_EQ(onlySent("828A"), "DF240101");
    main->getEmvReportList();
    EXPECT_EQ(onlySent("8288"), "");
    EXPECT_TRUE(errors().empty());

    // These requests report with a shorter prefix than the shared kInvalid, so the messages are
    // built from this local one.
    const std::string invalid = "ErrorType_InvalidInput: ";
    // A missing field and one of the wrong length give different messages: no location at all is
    // an invalid input, while the single digit 5 is an invalid length. The rid of the refused
    // removal is four bytes long instead of five.
    main->getCAPKDetail(Dictionary{});
    main->getCAPKDetail(Dictionary{{"location", "5"}});
    main->findCAPKLocation(Value(Dictionary{{"index", "92"}}));
    main->findCAPKLocation(Value(Dictionary{{"rid", "A000000003"}}));
    main->removeCAPK(Value(Dictionary{{"rid", "A0000000"}, {"index", "92"}}));
    main->getEmvReport(Value("1"));
    EXPECT_EQ(errors(), (Errors{{50, invalid + "Invalid location input."},
                                {50, invalid + "Invalid location length. Valid length is 1 byte hex string."},
                                {50, invalid + "Invalid rid input."},
                                {50, invalid + "Invalid index input."},
                                {50, invalid + "Invalid rid length. Valid length is 5 byte hex string."},
                                {50, invalid + "Invalid index length. Valid length is 1 byte hex string."}}));
    // A refused removal leaves no removal behind for a later location answer.
    EXPECT_FALSE(EmvDevice3_InputOption::sharedInstance().updateCAPKOption_isRemoveCAPK());
    // 8284 also stands for the refused removal, which begins by looking up the key's location with
    // that command.
    for (const char* id : {"8282", "8284", "828A"}) EXPECT_TRUE(sent(id).empty()) << id;

    legacyProduct("ProductID_OldFW_ZodIdiza");
    main->getCAPKDetail(Dictionary{{"location", "05"}});
    main->getCAPKList();
    ASSERT_EQ(legacy->operations(), (std::vector<std::string>{"getCAPKDetail:", "getCAPKList"}));
    // The legacy controller is handed the finished TLV bytes, not the caller's dictionary.
    EXPECT_EQ(legacy->calls[0].input, Value(bytesFromHex("DF824A0105")));
}

// A key update computes an empty checksum from rid, index, modulus and exponent and sends the seven items in order.
TEST_F(SettingsCommandTest, UpdateCapk_Checksum_ComputedOrRefused) {
    // SHA-1 of the bytes A000000003 92 C0FFEE0123 03.
    const std::string checksum = "8F8CB79D41E44A6A531CDD7F1ED7D536AC9DF528";
    auto k = key();
    main->updateCAPK(Value(k));
    // The computed checksum is written back into the caller's own key object, not just into the
    // payload.
    EXPECT_EQ(k->checksum(), checksum);
    // The items go as location, rid, exponent, modulus, checksum, size and index. The checksum's
    // length 14 is the 20 bytes of a SHA-1 digest.
    EXPECT_EQ(onlySent("8286"), "DF824A0105" "DF824B05A000000003" "DF824D0103" "DF824E05C0FFEE0123" "DF824F14" +
                                    checksum + "DF8250" "0200B0" "9F220192");
    std::string lower = checksum;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The digits are the right ones in lower case and are still refused: a given checksum has to
    // match the computed upper-case text. Of the two exponents that follow, the one of two bytes
    // is refused and the one of three is sent, so a single payload is left.
    main->updateCAPK(Value(key("03", lower)));
    main->updateCAPK(Value(key("0001")));
    main->updateCAPK(Value(key("010001")));
    EXPECT_EQ(errors(), (Errors{{50, "ErrorType_InvalidInput: Invalid checksum value."},
                                {50,
                                 "ErrorType_InvalidInput: Invalid exponent length. Valid length is 1 or 3 bytes hex "
                                 "string."}}));
    const auto sentKeys = sent("8286");
    ASSERT_EQ(sentKeys.size(), 1u);
    EXPECT_NE(sentKeys[0].find("DF824D03010001"), std::string::npos);
}

// Prompt: each item only when given; option 0 marks the prompt display-only, so its acknowledgement reports displaying.
TEST_F(SettingsCommandTest, DisplayPrompt_Options_PayloadAndAcknowledgement) {
    main->displayPrompt(Dictionary{{"promptData", "4142"}});
    EXPECT_EQ(onlySent("8134"), "DF8522024142");
    main->displayPrompt(Dictionary{{"promptData", "414"}});
    EXPECT_EQ(errors(), (Errors{{53, "Invalid promptData"}}));
    EXPECT_TRUE(sent("8134").empty());
    // The timeout is sent as its decimal digits in two bytes, so 30 becomes 0030. The options map
    // to one byte, 271 to 01 and 270 to 00.
    main->displayPrompt(Dictionary{{"displayPromptTimeout", 30}, {"option", 271}});
    EXPECT_EQ(onlySent("8134"), "DF8521020030" "DF85230101");
    EXPECT_FALSE(EmvDevice3_InputOption::sharedInstance().displayPromptOption_isDisplayOnly());
    main->displayPrompt(Dictionary{{"option", 270}});
    EXPECT_EQ(onlySent("8134"), "DF85230100");
    EXPECT_TRUE(EmvDevice3_InputOption::sharedInstance().displayPromptOption_isDisplayOnly());
    // errors() above cleared the first prompt's records, so this covers the last two prompts. Only
    // the one with option 270 was display-only, hence one record.
    EXPECT_EQ(recorder->named("PS_onDeviceDisplayingPrompt:").size(), 1u);
    main->cancelDisplayPrompt();
    // The cancel is a command of its own whose data names the command to be ended, here 8134.
    EXPECT_EQ(onlySent("8010"), "DF59028134");
    legacyProduct("ProductID_OldFW_ZodeRer");
    recorder->delivered.clear();
    main->displayPrompt(Dictionary{{"option", 270}});
    main->cancelDisplayPrompt();
    EXPECT_EQ(errors(), (Errors{{60, "Device not support this function"}, {60, "Device not support this function"}}));
}

// Key exchange and integrity check: DF827D carries the data; old readers forward or refuse (ZodIdiza has no key
// exchange: refused, so the request still ends).
TEST_F(SettingsCommandTest, KeyExchangeAndIntegrity_Formats_PayloadOrError) {
    main->keyExchange(Value(Dictionary{{"data", "0102"}}));
    EXPECT_EQ(onlySent("8034"), "DF827D020102");
    main->keyExchange(Value(Dictionary{}));
    EXPECT_EQ(errors(), (Errors{{50, "ErrorType_InvalidInput: Invalid data input."}}));
    main->integrityCheck();
    EXPECT_EQ(onlySent("8050"), "");
    legacyProduct("ProductID_OldFW_ZodeRer");
    main->keyExchange(Value(Dictionary{{"data", "0102"}}));
    // With the current firmware missing data is an error; on this old reader the request is
    // forwarded with a null input and no error is raised.
    main->keyExchange(Value(Dictionary{}));
    ASSERT_EQ(legacy->operations(), (std::vector<std::string>{"keyExchange:", "keyExchange:"}));
    EXPECT_EQ(legacy->calls[0].input, Value(bytesFromHex("DF827D020102")));
    EXPECT_TRUE(legacy->calls[1].input.isNull());
    legacyProduct("ProductID_OldFW_ZodIdiza");
    main->keyExchange(Value(Dictionary{{"data", "0102"}}));
    main->integrityCheck();
    EXPECT_EQ(errors(), (Errors{{60, "Device not support this function"}, {60, "Device not support this function"}}));
    // Still the two calls from the earlier product, which shows that neither refused request was
    // forwarded.
    EXPECT_EQ(legacy->calls.size(), 2u);
    EXPECT_TRUE(sent("8034").empty());
    EXPECT_TRUE(sent("8050").empty());
}

// A vendor token that is not whole hex bytes is refused 0.12 s later without the reader; a good one sends Init with
// DF8303 00.
TEST_F(SettingsCommandTest, InitSession_VendorToken_ErrorOrInit) {
    for (const std::string token : {"", "123456789012345"}) {
        SCOPED_TRACE(token);
        recorder->delivered.clear();
        main->initSession(token);
        const auto called = scheduler->now();
        scheduler->runFor(300ms);
        const auto records = recorder->named("PS_onSessionError:");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at - called, 120ms);
        EXPECT_EQ(recorder->errors("PS_onSessionError:"), (Errors{{247, "Invalid vendorToken length."}}));
    }
    EXPECT_TRUE(reader->received().empty());
    // The reader's answer carries no session fields: read as the session's, it would be a session error.
    reader->onPayload("50").answer("5001", 0x00, tlv("D3", "30353030") + tlv("DF8303", "00")).hold();
    main->initSession("1234567890123456");
    scheduler->runFor(300ms);
    // Init goes in its own frame form: its data is found in the frame.
    const auto received = reader->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(hexFromBytes(received[0].channelData).find("1003E8DF83030100"), std::string::npos);
    EXPECT_TRUE(main->isRequestingSessionToken(false, "test"));
    // After a reset the next Init answer is not taken for the session's.
    main->resetSession(true);
    EXPECT_FALSE(main->isRequestingSessionToken(false, "test"));
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->named("PS_onSessionReset:").size(), 1u);
    // Cleared before the late answer is released, so that the two checks at the end see only what
    // that answer caused.
    recorder->delivered.clear();
    reader->releaseHeld();
    scheduler->runFor(1s);
    EXPECT_TRUE(recorder->named("PS_onSessionError:").empty());
    EXPECT_TRUE(recorder->named("PS_onSessionInitialized:").empty());
}

// A request deferred while the reader is unknown is replayed by its own name once Init has identified it.
TEST_F(SettingsCommandTest, DeferredRequests_AfterInit_ReplayedByName) {
    // Without device information the reader counts as unknown, so the next request has to wait
    // until Init has been answered.
    tempData().setCurrDeviceInfoDictionary({});
    reader->always("50").answer("5001", 0x00, tlv("D3", "30353030"));
    main->readAID(Value("2"));
    EXPECT_EQ(onlySent("8270").substr(0, 16), "DF837C0400000002");
    // Replay looks a request up by its text, so a renamed operation would fail only at run time.
    // This list catches that: each name has to be recognised, even with empty arguments. Some
    // names carry the _Internal ending and others do not.
    for (const char* name :
         {"readTerminalSetting_Internal", "updateTerminalSetting_Internal", "updateGprsSettings_Internal",
          "updateWiFiSettings_Internal", "readAID_Internal", "updateAID_Internal", "getCAPKList_Internal",
          "getCAPKDetail_Internal", "findCAPKLocation_Internal", "updateCAPK_Internal", "getEmvReportList_Internal",
          "getEmvReport_Internal", "keyExchange_Internal", "integrityCheck_Internal", "readGprsSettings",
          "readWiFiSettings", "displayPrompt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(main->performOperationByName(name, Dictionary{}));
        // Lets each operation end before the next one starts, so that none meets a busy
        // controller.
        scheduler->runFor(300ms);
    }
}


// Network passwords, key-exchange data and vendor tokens reach no debug line, neither as text nor as hex.
TEST_F(SettingsCommandTest, Secrets_RequestsAndAnswers_NeverInDebugLines) {
    std::vector<std::string> lines;
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { lines.push_back(line); });
    // The hook refers to the local vector. This object is declared after it and so is destroyed
    // first, which removes the hook before the vector goes, also when the ASSERT below leaves the
    // test early.
    struct HookReset {
        ~HookReset() { EmvDevice3_MainController::setDebugHook({}); }
    } hookReset;
    // The answer carries the password as well, so the read path is covered along with the writes.
    // The operator A has length 02, counting its 01 byte; apn and username are empty, and the
    // password has six characters.
    reader->onPayload("8270").answer("0271", 0x00,
                                     tlv("DE", "00") + SimulatedPayloadCodec::tlv("E0", tlv("DF8238",
                                                                                            "0201"
                                                                                            "41"
                                                                                            "00"
                                                                                            "00"
                                                                                            "06" +
                                                                                                hexOf("Pw0rdZ"))));
    main->updateGprsSettings(
        Value(Dictionary{{"operator", "A"}, {"apn", "B"}, {"username", "C"}, {"password", "Pw0rdZ"}}));
    main->updateWiFiSettings(Value(Dictionary{{"password", "Pw0rdZ"}}));
    main->readGprsSettings();
    main->keyExchange(Value(Dictionary{{"data", "5EC2E7DA7A5EC2E7"}}));
    main->initSession("5EC2E7DA7A5EC2E7");
    scheduler->runFor(2s);
    // With no lines captured the search below would pass without having checked anything.
    ASSERT_FALSE(lines.empty());
    // The password is searched for as text and as hex. The exchange data and the vendor token
    // share one value that is hex text already, so a single entry serves both.
    for (const std::string& secret : {std::string("Pw0rdZ"), hexOf("Pw0rdZ"), std::string("5EC2E7DA7A5EC2E7")})
        for (const std::string& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace emvtest
