// Verification, chip-card, RUVAZ, encryption and key commands: the exact
// payloads the simulated reader takes or the one input error (nothing sent,
// the pending command untouched), the old-firmware hand-offs, and what never
// reaches the debug hook.
#include "EmvDevice3KeyTestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"

#include <functional>

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using Taken = std::vector<std::pair<std::string, std::string>>;
using trovix::kEmvDevice3_Wrapper_EnumValue1;
using trovix::kEmvDevice3_Wrapper_IntValue1;
using trovix::kEmvDevice3_Wrapper_StringData1;

// Thirty-two hex digits, so 16 bytes. The replay test compares the key the simulated reader ends
// up holding with this value, and the secrets test searches debug lines for the same text, so one
// constant serves both the accepted and the forbidden side.
constexpr const char* kMk = "00112233445566778899AABBCCDDEEFF";
// The long prefix belongs to the PIN and data-encryption refusals. Other refusals in these tables
// begin with the shorter ErrorType_InvalidInput_InvalidDataFormat, and texts are compared whole,
// so the two cannot be swapped. Being a plain pointer, it is wrapped in std::string before another
// literal is added.
constexpr const char* kFormat = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: ";

class KeyCommandTest : public KeyReaderFixture {
protected:
    // One row is one call on a controller that the rows of a table share, so state left by a row
    // is seen by the next. Leaving both lists empty is a real expectation: neither a payload nor
    // an error, as with calls handed to the legacy controllers.
    struct Case {
        const char* what;
        std::function<void(EmvDevice3_MainController&)> call;
        // Pairs of command id and payload in hex, in sending order. An empty payload text, as for
        // 8252, still means that a command went out; an empty list means that none did.
        Taken sent;
        Errors errors;
    };
    // Makes the call, collects what was sent and what was reported, then lets simulated time pass.
    // Both collections are compared whole for the row alone, so an extra command or a second error
    // fails the row as surely as a missing one.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Read before the call, because an accepted command would put its own name here. The
            // comparison further down needs the name as it stood before the refusal.
            const std::string pendingBefore = tempData().outCmdDictionary().textOr("apiCommandName");
            c.call(*main);
            const Taken sent = taken();
            EXPECT_EQ(sent, c.sent);
            EXPECT_EQ(errors(), c.errors);
            // Checked for refused rows alone: an accepted command is expected to change the
            // pending name and the state. A refusal must come before either is touched, or the
            // controller would wait for an answer to a command it never sent.
            if (!c.errors.empty()) {
                EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), pendingBefore);
                EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
            }
            scheduler->runFor(1s);  // the reader's answer ends the command
        }
    }
    // A new recorder for each test, since the fixture is built anew. It has no effect until a test
    // attaches it with setLegacyControllers, so the tables for current firmware run without it.
    std::shared_ptr<RecordingLegacy> legacy = std::make_shared<RecordingLegacy>();
};

// Mode 6 yields the padded form and mode 5 the form with an explicit length. In the payloads, mode
// 6 gives DF44 01 01 and no length item, while mode 5 with length 5 gives DF44 01 00 followed by
// DF43 02 0005.
Dictionary apdu(const std::string& hex, int mode, int length = 0) {
    return Dictionary{{kEmvDevice3_Wrapper_StringData1, hex}, {kEmvDevice3_Wrapper_EnumValue1, mode},
                      {kEmvDevice3_Wrapper_IntValue1, length}};
}

// Chip card, identity and RUVAZ commands: payloads and refusals.
TEST_F(KeyCommandTest, CardCommands_Table_PayloadOrError) {
    // Sixteen digits, which the PIN payload carries as one byte each: the item DF03 therefore has
    // length 10 hex before hexOf(pan). The lambdas may capture it by reference because run()
    // finishes inside this test.
    const std::string pan = "4761739001010010";
    // Payloads are tag, length and value in a fixed order. For the padded APDU, DF44 01 01 comes
    // first, then DF14 05 with the five bytes 00A4040000. For the PIN, blanks are dropped and
    // every digit becomes a byte: "1 2 3 4" gives DF28 04 01020304. An odd digit count and a
    // non-hex digit in an APDU share one error, while a PIN's length and its characters are
    // refused with different texts.
    run({
        {"APDU padded", [](auto& m) { m.sendApdu(apdu("00A4040000", 6)); }, {{"8254", "DF440101DF140500A4040000"}}, {}},
        {"APDU with length",
         [](auto& m) { m.sendApdu(apdu("00A4040000", 5, 5)); },
         {{"8254", "DF440100DF43020005DF140500A4040000"}},
         {}},
        {"APDU by generic function",
         [](auto& m) {
             // The same dictionary with the function name added, sent through the generic entry
             // point. The expected payload equals that of the direct call, so the added key must
             // not leak into it or change how the mode is read.
             Dictionary d = apdu("00A4040000", 6);
             d.set(trovix::kEmvDevice3_Wrapper_FunctionName, "sendApdu");
             m.genericEmvDeviceFunction(d);
         },
         {{"8254", "DF440101DF140500A4040000"}},
         {}},
        {"APDU odd", [](auto& m) { m.sendApdu(apdu("00A404000", 6)); }, {},
         {{53, "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format."}}},
        {"APDU not hex", [](auto& m) { m.sendApdu(apdu("00A40400ZZ", 6)); }, {},
         {{53, "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format."}}},
        {"power on slot 2", [](auto& m) { m.powerOnIcc(Value(Dictionary{{"samCardSlotNumber", 2}})); },
         {{"8250", "DF83540102"}}, {}},
        {"power on slot as text", [](auto& m) { m.powerOnIcc(Value(Dictionary{{"samCardSlotNumber", "2"}})); }, {},
         {{53, "ErrorType_InvalidInput_InvalidDataFormat: samCardSlotNumber should be NSNumber."}}},
        {"power on", [](auto& m) { m.powerOnIcc(); }, {{"8250", ""}}, {}},
        {"power off", [](auto& m) { m.powerOffIcc(); }, {{"8252", ""}}, {}},
        {"verify yes", [](auto& m) { m.sendVerifyIDResult(true); }, {{"822C", "DE0100"}}, {}},
        {"verify no", [](auto& m) { m.sendVerifyIDResult(false); }, {{"822C", "DE0101"}}, {}},
        {"RUVAZ empty", [](auto& m) { m.ruvazExchangeApdu(Value("")); }, {},
         {{50, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Data cannot be empty."}}},
        {"RUVAZ", [](auto& m) { m.ruvazExchangeApdu(Value("00A4")); }, {{"8234", "DF2B0200A4"}}, {}},
        {"batch index of three",
         [](auto& m) {
             // Entry a is valid and entry b has a three-character index, one over the limit.
             // Nothing may be sent, so a single bad entry refuses the whole batch, including the
             // good entry.
             m.ruvazBatchExchangeApdu(Value(Dictionary{
                 {"a", platform::Array{Value("5"), Value("20261217"), Value("00A4")}},
                 {"b", platform::Array{Value("123"), Value("20261217"), Value("00A4")}}}));
         },
         {},
         {{50, "ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2."}}},
        {"batch not three",
         [](auto& m) { m.ruvazBatchExchangeApdu(Value(Dictionary{{"a", platform::Array{Value("5")}}})); }, {},
         {{50, "ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3."}}},
        {"batch date-time too long",
         [](auto& m) {
             // The date-time text has 15 characters and is refused, whereas the 8 characters of
             // the next row are accepted. The index and the APDU are valid here, so the length is
             // the one thing that can cause the error.
             m.ruvazBatchExchangeApdu(Value(Dictionary{
                 {"a", platform::Array{Value("5"), Value("202612171200001"), Value("00A4")}}}));
         },
         {},
         {{50, "ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid."}}},
        {"batch index 5",
         [](auto& m) {
             // The three array places become three items in the same order: index "5" is widened
             // to the byte 05 in DF2E 01, the eight date digits pack into four bytes in DF4F 04,
             // and the APDU follows in DF2B 02.
             m.ruvazBatchExchangeApdu(
                 Value(Dictionary{{"a", platform::Array{Value("5"), Value("20261217"), Value("00A4")}}}));
         },
         {{"8234", "DF2E0105DF4F0420261217DF2B0200A4"}},
         {}},
        {"PIN with blanks",
         [&](auto& m) { m.encryptPinPan("1 2 3 4", pan); },
         {{"8236", "DF280401020304DF0310" + hexOf(pan)}},
         {}},
        {"PIN of 13 digits", [&](auto& m) { m.encryptPinPan("1234567890123", pan); }, {},
         {{53, std::string(kFormat) + "Invalid PIN length."}}},
        {"PIN with a letter", [&](auto& m) { m.encryptPinPan("12a4", pan); }, {},
         {{53, std::string(kFormat) + "Invalid PIN format."}}},
        {"PIN key odd",
         [&](auto& m) { m.encryptPin(Value(Dictionary{{"pin", "1234"}, {"encPinKey", "ABC"}})); },
         {},
         {{53, "Invalid hex string format of encPinKey"}}},
    });
    // Eleven rows above send a payload, and the simulated reader counts eight of them as card
    // commands. Adding or removing such a row means changing this number too.
    EXPECT_EQ(keys->cardCommands().size(), 8u);
}

// Data encryption: the settings bytes plus one, the MAC length's default, the optional items; each missing setting.
TEST_F(KeyCommandTest, EncryptData_Table_PayloadOrError) {
    // The three settings are 0, 1 and 2 on purpose: they go out as 01 02 03, so two of them
    // swapped would show. The blank in the data must vanish, leaving the two bytes 0102.
    const Dictionary settings{{"data", "01 02"}, {"encryptionMethod", 0}, {"encryptionKeySource", 1},
                              {"encryptionPaddingMethod", 2}};
    // Works on a copy, so the shared settings stay complete and each row built from it lacks
    // exactly one key.
    auto without = [&](const char* key) {
        Dictionary d = settings;
        d.remove(key);
        return d;
    };
    // Adds the optional items to the same three settings. The working key AABB and its check value
    // CC travel joined in one item, DF5C 03 AABBCC, and key usage 10 becomes the byte 0A.
    Dictionary full = settings;
    for (const auto& [k, v] : Dictionary{{"macLength", 4}, {"encWorkingKey", "AABB"}, {"kcvOfWorkingKey", "CC"},
                                         {"initialVector", "0011"}, {"keyUsage", 10}, {"randomNumber", "99"}})
        full.set(k, v);
    // The start shared by both accepted rows. Its last two bytes, 0102 under DF1E, are the data
    // and not the settings, which follow in DF5B: 01 02 03 and then the MAC length, 08 by default
    // or 04 when given.
    const std::string base = "DF390203E8DF1E020102";
    const std::string missing = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Missing ";
    run({
        {"defaults", [&](auto& m) { m.encryptDataWithSettings(Value(settings)); }, {{"810E", base + "DF5B0401020308"}},
         {}},
        {"all items", [&](auto& m) { m.encryptDataWithSettings(Value(full)); },
         {{"810E", base + "DF5B0401020304DF5C03AABBCCDF1D020011DF5A010ACA0199"}}, {}},
        {"no method", [&](auto& m) { m.encryptDataWithSettings(Value(without("encryptionMethod"))); }, {},
         {{50, missing + "encryptionMethod input."}}},
        {"no key source", [&](auto& m) { m.encryptDataWithSettings(Value(without("encryptionKeySource"))); }, {},
         {{50, missing + "encryptionKeySource input."}}},
        {"no padding", [&](auto& m) { m.encryptDataWithSettings(Value(without("encryptionPaddingMethod"))); }, {},
         {{50, missing + "encryptionPaddingMethod input."}}},
        {"odd data",
         [&](auto& m) {
             // Three digits cannot form whole bytes. The settings are all present, so this reaches
             // the data check and gets code 53, not the code 50 of a missing setting.
             Dictionary d = settings;
             d.set("data", "010");
             m.encryptDataWithSettings(Value(d));
         },
         {},
         {{53, std::string(kFormat) + "Data is not hex format."}}},
    });
}

// Session and master keys: the form each record takes, its command and payload, or its refusal.
TEST_F(KeyCommandTest, KeyInjection_Table_CommandOrError) {
    // Thirty-eight digits, 19 bytes. The test reuses it for three of the four values, since what
    // matters here is the form of the request and not whether the reader accepts the keys.
    const std::string tsk = "00112233445566778899AABBCCDDEEFF010203";
    const Dictionary four{{"tsk", tsk}, {"tkek", tsk}, {"tcmack", tsk}, {"keyBundle", std::string(136, 'A')}};
    // Keeps the key but empties its value. The input is therefore still taken as the form with
    // four values, and the error names the empty one instead of reporting an unknown form.
    auto withEmpty = [&](const char* key) {
        Dictionary d = four;
        d.set(key, "");
        return d;
    };
    const std::string badFormat = "ErrorType_InvalidInput_InvalidDataFormat: ";
    // Taken from the simulated reader so that the tests and the reader agree on it. The row with
    // substr(2) drops two digits, which is one byte, and leaves 15 bytes.
    const std::string kek = SimulatedKeyReader::kDefaultKekHex;
    // The keys present in the input choose the command. A session key goes out as 8306 either as a
    // block or by index: index 3, key 1122 and check value 33 give DF47 01 03, DF4A 02 1122, DF4B
    // 01 33. For a lone master key the length decides: 38 digits are 19 bytes, hence length 13 hex
    // under DF8316, while 36 digits match no form and get code 50.
    run({
        {"session key block", [](auto& m) { m.injectSessionKey(Value(Dictionary{{"data", "A1B2"}})); },
         {{"8306", "DF827D02A1B2"}}, {}},
        {"session key without index",
         [](auto& m) { m.injectSessionKey(Value(Dictionary{{"encSK", "1122"}, {"kcv", "33"}})); }, {},
         {{50, "ErrorType_InvalidInput: Index cannot be null."}}},
        {"session key odd encSK",
         [](auto& m) { m.injectSessionKey(Value(Dictionary{{"index", 1}, {"encSK", "112"}, {"kcv", "33"}})); }, {},
         {{53, badFormat + "Invalid encSK."}}},
        {"session key by index",
         [](auto& m) { m.injectSessionKey(Value(Dictionary{{"index", 3}, {"encSK", "1122"}, {"kcv", "33"}})); },
         {{"8306", "DF470103DF4A021122DF4B0133"}},
         {}},
        {"three keys",
         [](auto& m) {
             // Three keys without an index select 8046 instead of 8306. The values differ, so the
             // payload also proves which key lands under which tag.
             m.injectSessionKey(Value(Dictionary{{"encPinKey", "11"}, {"encDataKey", "22"}, {"encMacKey", "33"}}));
         },
         {{"8046", "DF82540111DF82550122DF82560133"}},
         {}},
        {"master key, no ksn",
         [&](auto& m) { m.injectMasterKey(Value(Dictionary{{"mk", kMk}, {"kek", kek}, {"ksn", ""}})); }, {},
         {{53, badFormat + "Missing ksn."}}},
        {"master key, no kek", [&](auto& m) { m.injectMasterKey(Value(Dictionary{{"mk", kMk}, {"ksn", "01"}})); }, {},
         {{53, badFormat + "Missing kek."}}},
        {"master key, KEK of 15 bytes",
         [&](auto& m) { m.injectMasterKey(Value(Dictionary{{"mk", kMk}, {"kek", kek.substr(2)}, {"ksn", "01"}})); },
         {},
         {{53, badFormat + "Missing tsk."}}},
        {"master key, ksn of 17 bytes",
         [&](auto& m) {
             // Thirty-four digits are 17 bytes. The refusal names keyBundle, not ksn, because the
             // clear key, KEK and ksn are first turned into the four values of the stepwise form.
             m.injectMasterKey(Value(Dictionary{{"mk", kMk}, {"kek", kek}, {"ksn", std::string(34, '1')}}));
         },
         {},
         {{53, badFormat + "Missing keyBundle."}}},
        {"four values", [&](auto& m) { m.injectMasterKey(Value(four)); }, {{"8C32", tsk}}, {}},
        {"four values, empty tcmack", [&](auto& m) { m.injectMasterKey(Value(withEmpty("tcmack"))); }, {},
         {{53, badFormat + "Missing tcmack."}}},
        {"36 digits alone", [](auto& m) { m.injectMasterKey(Value(Dictionary{{"mk", std::string(36, '1')}})); }, {},
         {{50, "ErrorType_InvalidInput: Invalid input (injectMasterKey 01)."}}},
        {"38 digits", [](auto& m) { m.injectMasterKey(Value(Dictionary{{"mk", std::string(38, '1')}})); },
         {{"8044", "DF831613" + std::string(38, '1')}}, {}},
        {"key block", [](auto& m) { m.injectMasterKey(Value(Dictionary{{"data", "A1"}})); }, {{"8036", "DF827D01A1"}},
         {}},
        {"empty key block", [](auto& m) { m.injectMasterKey(Value(Dictionary{{"data", ""}})); }, {},
         {{53, badFormat + "data cannot be empty."}}},
        {"disable", [](auto& m) { m.disableInjectMasterKey(); }, {{"8040", ""}}, {}},
    });
}

// Old firmware: the legacy controllers get what they serve, 60 where they lack it; 8044 and 8036 still go out.
TEST_F(KeyCommandTest, LegacyFirmware_ForwardedNotSupportedOrSent) {
    main->setLegacyControllers(legacy);
    const Errors notSupported{{60, "Device not support this function"}};
    // Returns a callable shaped like a row's call, so changing the product can itself be a table
    // row between two groups of commands. It ignores the controller and writes the shared device
    // information.
    auto product = [](const char* id) {
        return [id](auto&) {
            tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", id);
        };
    };
    product("ProductID_OldFW_ZodeRer")(*main);
    // Rows up to the one named ZodIdiza run as the first product, the rest as the second. The two
    // differ in both directions: the PIN and RUVAZ requests are refused for the first and
    // forwarded for the second, and the session key the other way round.
    run({
        {"verify", [](auto& m) { m.sendVerifyIDResult(true); }, {}, {}},
        {"power on with options", [](auto& m) { m.powerOnIcc(Value(Dictionary{{"samCardSlotNumber", 2}})); }, {}, {}},
        {"power off", [](auto& m) { m.powerOffIcc(); }, {}, {}},
        {"APDU padded", [](auto& m) { m.sendApdu(apdu("00A4", 6)); }, {}, {}},
        {"APDU with length", [](auto& m) { m.sendApdu(apdu("00A4", 5, 2)); }, {}, {}},
        {"data", [](auto& m) { m.encryptDataWithSettings(Value(Dictionary{{"data", "01 02"}})); }, {}, {}},
        {"session key", [](auto& m) { m.injectSessionKey(Value(Dictionary{{"data", "A1"}})); }, {}, {}},
        {"PIN", [](auto& m) { m.encryptPinPan("1234", "47"); }, {}, notSupported},
        {"RUVAZ", [](auto& m) { m.ruvazExchangeApdu(Value("00A4")); }, {}, notSupported},
        {"disable", [](auto& m) { m.disableInjectMasterKey(); }, {}, notSupported},
        {"four steps", [](auto& m) {
             m.injectMasterKey(Value(Dictionary{{"tsk", "11"}, {"tkek", "22"}, {"tcmack", "33"}, {"keyBundle", "44"}}));
         }, {}, notSupported},
        {"38 digits", [](auto& m) { m.injectMasterKey(Value(Dictionary{{"mk", std::string(38, '1')}})); },
         {{"8044", "DF831613" + std::string(38, '1')}}, {}},
        {"key block", [](auto& m) { m.injectMasterKey(Value(Dictionary{{"data", "A1"}})); }, {{"8036", "DF827D01A1"}},
         {}},
        {"ZodIdiza", product("ProductID_OldFW_ZodIdiza"), {}, {}},
        {"ZodIdiza PIN", [](auto& m) { m.encryptPinPan("12 34", "47 61"); }, {}, {}},
        {"ZodIdiza RUVAZ", [](auto& m) { m.ruvazExchangeApdu(Value("00A4")); }, {}, {}},
        {"ZodIdiza session key", [](auto& m) { m.injectSessionKey(Value(Dictionary{{"data", "A1"}})); }, {},
         notSupported},
    });
    // Nine calls in table order: seven from the first product and two from the second. Requests
    // refused with 60 leave no entry, and the APDU mode decides between two different operations.
    EXPECT_EQ(legacy->operations(),
              (std::vector<std::string>{"sendVerifyIDResult:", "powerOnIcc", "powerOffIcc",
                                        "sendApduWithPkcs7Padding:", "sendApdu:apduLength:", "encryptData:",
                                        "injectSessionKey:", "encryptPin:pan:", "ruvazExchangeApdu:"}));
    // The slot number given to power on does not reach the legacy controller, which is called
    // without input. The next two checks show that blanks are removed before forwarding, both in
    // the data and in the PIN and PAN.
    EXPECT_EQ(legacy->calls[1].input, Value());
    EXPECT_EQ(legacy->calls[5].input, Value("0102"));
    EXPECT_EQ(legacy->calls[7].input, Value(Dictionary{{"pin", "1234"}, {"pan", "4761"}}));
}

// A key or chip-card request made before the reader is known goes out after the Init result, by its own name.
TEST_F(KeyCommandTest, Replay_UnknownProduct_SentAfterInit) {
    const std::vector<std::pair<std::function<void(EmvDevice3_MainController&)>, std::string>> cases = {
        {[](auto& m) { m.powerOffIcc(); }, "8252"},
        {[](auto& m) { m.sendApdu(apdu("00A4", 6)); }, "8254"},
        {[](auto& m) { m.encryptPinPan("1234", ""); }, "8236"},
        {[](auto& m) { m.injectSessionKey(Value(Dictionary{{"data", "A1"}})); }, "8306"},
        {[](auto& m) {
             m.injectMasterKey(
                 Value(Dictionary{{"mk", kMk}, {"kek", SimulatedKeyReader::kDefaultKekHex}, {"ksn", "0102"}}));
         },
         "8C32"},
    };
    for (const auto& [call, id] : cases) {
        SCOPED_TRACE(id);
        // The Init result makes the product known, so it must be forgotten again for every case.
        // Otherwise later requests would go out directly and the replay would not be tried.
        tempData().clearCurrDeviceInfoDictionary();
        reader->onPayload("50").answer("5001", 0x00, tlv("D3", "30353030"));
        call(*main);
        scheduler->runFor(3s);
        // (Init, a legacy frame, is not a payload command.)
        const Taken sent = taken();
        // Guards the access to the first element. Only the first command is compared, because the
        // master-key case goes on to send its further steps within the same three seconds.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].first, id);
        EXPECT_TRUE(errors().empty());
    }
    EXPECT_EQ(keys->masterKey(), bytesFromHex(kMk));
}

// PIN digits, the PAN, the master key and the KEK reach no debug line.
TEST_F(KeyCommandTest, Secrets_DebugHookOn_NeverWritten) {
    std::vector<std::string> lines;
    // The hook is shared by the whole class and refers to a local vector, so it is removed again
    // before the lines are examined.
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { lines.push_back(line); });
    main->encryptPinPan("9876", "4761739001010010");
    taken();
    main->injectMasterKey(Value(Dictionary{{"mk", kMk}, {"kek", SimulatedKeyReader::kDefaultKekHex}, {"ksn", "0102"}}));
    scheduler->runFor(5s);
    // A second PIN that begins with the first one's digits, so the search for "9876" covers both.
    // The secret 0908070605 is this PIN as it stands in the payload, one byte per digit.
    main->encryptPinPan("98765", "");
    taken();
    EmvDevice3_MainController::setDebugHook({});
    // Without any line the loop below would pass and prove nothing.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        for (const std::string& secret : {std::string("9876"), std::string("4761739001010010"), hexOf("4761739001010010"),
                                         std::string(kMk), std::string(SimulatedKeyReader::kDefaultKekHex),
                                         std::string("0908070605")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace emvtest
