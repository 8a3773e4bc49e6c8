/*
 * Checks the conversion between global values and facade values in both directions, along with the
 * request record, the lookup of one entry in a callback's data, and the value names. The expected
 * tables are written out here instead of being taken from the converter, so a changed number there
 * shows up as a mismatch. Upward conversion is judged by two things together, the returned number
 * and the captured console lines, because a returned 0 can be either a real value or a fallback.
 * Record and round-trip checks build on the single-value rules, so a broken rule usually fails in
 * several tests at once.
 */
#include "DRLibrary/Wrapper/ZAZezovaEnumConversion.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace trovix;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using C = ZAZezovaEnumConversion;

namespace {

// GoogleTest builds a new fixture object for every test, so each one starts with an empty capture.
// The sink is set through a static call and would outlive the fixture, so TearDown takes it out
// again; otherwise later output would still go to a finished test's sink.
class EnumConversionTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ConsoleOutput::setSink(console); }
    void TearDown() override { platform::ConsoleOutput::setSink(nullptr); }
    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
};

// Every global value with a facade value, written out pair by pair.
const std::map<unsigned, int>& expectedFacadeValues() {
    // Built on the first call and shared afterwards. Several facade values occur under more than
    // one global value: 42 and 45 both give 4, 38 and 44 both give 0. The table therefore cannot
    // be inverted to get the downward conversion. Adding or removing a key also changes the
    // unmapped count that the first test checks.
    static const std::map<unsigned, int> m = {
        // controller state, battery, EMV option
        {0, 0}, {1, 1}, {2, 2}, {34, 0}, {35, 1}, {36, 0}, {37, 1},
        // check-card result
        {38, 0}, {39, 1}, {40, 2}, {41, 3}, {42, 4}, {43, 5}, {44, 0}, {45, 4}, {46, 7}, {47, 6}, {48, 7}, {49, 8},
        // error type
        {50, 0}, {51, 1}, {52, 2}, {53, 3}, {54, 4}, {55, 5}, {56, 6}, {57, 7}, {58, 11}, {59, 8}, {60, 9},
        {61, 6}, {62, 6}, {63, 10}, {64, 20}, {65, 21}, {67, 13}, {68, 18}, {69, 18}, {70, 18}, {71, 12},
        {72, 12}, {73, 12}, {74, 12}, {75, 17}, {76, 19}, {77, 19}, {78, 16}, {79, 11}, {80, 15}, {81, 14},
        // transaction result
        {82, 0}, {83, 1}, {84, 2}, {85, 3}, {86, 4}, {87, 5}, {88, 8}, {89, 7}, {90, 14}, {91, 10}, {92, 6},
        {93, 7}, {94, 9}, {95, 11}, {96, 12}, {97, 13}, {98, 15}, {99, 16}, {100, 17}, {101, 18},
        {111, 0}, {112, 1},
        // display text
        {115, 0}, {116, 1}, {119, 2}, {120, 3}, {121, 4}, {122, 5}, {123, 6}, {124, 7}, {125, 8}, {126, 9},
        {128, 10}, {130, 11}, {131, 12}, {132, 13}, {133, 14}, {136, 15}, {139, 16}, {141, 17}, {142, 18},
        {143, 19}, {144, 20}, {145, 21}, {146, 22}, {147, 23}, {148, 24}, {149, 25}, {150, 26}, {151, 27},
        {152, 28}, {153, 29}, {154, 30}, {155, 31}, {156, 32}, {157, 33},
        // PIN entry result
        {198, 0}, {199, 1}, {200, 2}, {202, 3}, {203, 3}, {204, 4}, {205, 5},
        // check-card mode
        {224, 0}, {225, 3}, {226, 4}, {227, 5}, {228, 1}, {229, 6}, {230, 2}, {231, 7}, {232, 8},
        {243, 0}, {244, 1}};
    return m;
}

// The ranges that map by plain offset: first global value, count.
const std::vector<std::pair<unsigned, unsigned>> kOffsetRanges = {
    {158, 40}, {206, 5}, {211, 8}, {219, 5}, {236, 7}, {245, 4}, {249, 4}, {253, 4}, {257, 4}, {263, 7}, {272, 5}};

// Looks in the pair table first, then in the offset ranges; their keys do not overlap, so the
// order does not affect the result. A range's end is exclusive: 197 gives 197 - 158 = 39, while
// 198 is outside {158, 40} and gets its 0 from the table. The lower bound is tested before the
// unsigned subtraction, which would wrap for a smaller g. An empty optional means unmapped, which
// keeps it apart from a mapped 0.
std::optional<int> expectedFacadeValue(unsigned g) {
    const auto& m = expectedFacadeValues();
    if (auto it = m.find(g); it != m.end()) return it->second;
    for (const auto& [first, count] : kOffsetRanges)
        if (g >= first && g < first + count) return static_cast<int>(g - first);
    return std::nullopt;
}

}  // namespace

// Every global value 0..300 converts by the table; an unmapped one gives 0 with the mapping line, 15 for display texts.
TEST_F(EnumConversionTest, ConvertGlobalEnumToZAZezovaEnum_EveryValue_TableOrFallback) {
    // Counted so that a gap in the expected tables cannot pass unnoticed: the sum at the end is
    // 84, which leaves 217 of the 301 values mapped.
    int unmapped = 0;
    for (unsigned g = 0; g <= 300; ++g) {
        SCOPED_TRACE(g);
        // The sink keeps lines across iterations, and the checks below compare its whole content,
        // so it has to start empty for each value.
        console->clear();
        const auto expected = expectedFacadeValue(g);
        // The optional result is what separates a mapped 0, such as 38, from an unmapped value
        // like 66; the plain conversion returns 0 for both when the callback is not the
        // display-text one.
        EXPECT_EQ(C::facadeValueOfGlobalEnum(g), expected);
        if (expected) {
            // Two different callback names must give the same number, because the name only
            // matters once no mapping is found.
            EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(g, "onReturnCheckCardResult"), *expected);
            EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(g, "onRequestDisplayText"), *expected);
            EXPECT_TRUE(console->lines().empty());
            continue;
        }
        ++unmapped;
        // The display-text call comes first, while the console is still empty, to show that its
        // fallback prints nothing. The onError call then adds exactly one line; in the other order
        // the emptiness check would fail.
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(g, "onRequestDisplayText"), 15);
        EXPECT_TRUE(console->lines().empty());
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(g, "onError"), 0);
        EXPECT_EQ(console->lines(), std::vector<std::string>{"ERROR - API Enum Mapping Error ZAZezova (" +
                                                             std::to_string(g) + ") onError"});
    }
    // 3..33, 66, 102..110, 113, 114, nine display texts, 201, 233..235, 261, 262, 270, 271 and 277..300.
    EXPECT_EQ(unmapped, 31 + 1 + 9 + 2 + 9 + 1 + 3 + 2 + 2 + 24);
}

// 117 gives PROCESSING for a display text, else 0 and the mapping line naming the callback.
TEST_F(EnumConversionTest, ConvertGlobalEnumToZAZezovaEnum_117_DisplayTextFallback) {
    // Ties the bare 15 used in the loop above to its named constant. As this call is silent, the
    // text compared below holds only the second call's line, here with its line end.
    EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(117, "onRequestDisplayText"), ZAZezovaDisplayText_PROCESSING);
    EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(117, "onReturnEmvCardDataResult"), 0);
    EXPECT_EQ(console->text(), "ERROR - API Enum Mapping Error ZAZezova (117) onReturnEmvCardDataResult\n");
}

// Each facade value goes down by its rule, the first values past the range take the default.
TEST_F(EnumConversionTest, ConvertToGlobalEnum_EveryValueAndPastRange_TableOrDefault) {
    // One downward conversion. The position in expected is the facade value, so the length of
    // expected is also the first value out of range. The function returns a plain int, which lets
    // conversions with an optional result share the table through a lambda.
    struct Case {
        const char* name;
        std::function<int(unsigned)> convert;
        std::vector<int> expected;  // for 0, 1, ...
        int outOfRange;
    };
    // The 40 glyphs run from 158 to 197, the same span as the first offset range. Their default,
    // 184, is the glyph for facade value 26.
    std::vector<int> glyphs;
    for (int i = 0; i < 40; ++i) glyphs.push_back(158 + i);
    // The check-card row is a reordering and not an offset: 1 goes to 228 and 2 to 230, but 3 goes
    // to 225. The last two rows have no default value; their conversion returns an empty optional,
    // shown here as -1, which cannot be mistaken for one of the expected global values.
    const std::vector<Case> cases = {
        {"TransactionType", C::convertToGlobalEnum_TransactionType, {102, 103, 104, 105, 106, 107, 108, 109, 110}, 102},
        {"CurrencyCharacter", C::convertToGlobalEnum_CurrencyCharacter, glyphs, 184},
        {"CheckCardMode", C::convertToGlobalEnum_CheckCardMode, {224, 228, 230, 225, 226, 227, 229, 231, 232}, 225},
        {"EmvOption", C::convertToGlobalEnum_EmvOption, {36, 37}, 36},
        {"TerminalCapabilities", C::convertToGlobalEnum_TerminalCapabilities, {253, 254, 255, 256}, 253},
        {"AmountInputType", C::convertToGlobalEnum_AmountInputType, {9, 10, 11, 12, 13}, 9},
        {"VASTerminalMode", [](unsigned v) { return C::convertToGlobalEnum_VASTerminalMode(v).value_or(-1); },
         {257, 258, 259, 260}, -1},
        {"DisplayPromptOption",
         [](unsigned v) { return C::convertToGlobalEnum_DisplayPromptOption(v).value_or(-1); }, {270, 271}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned v = 0; v < c.expected.size(); ++v) EXPECT_EQ(c.convert(v), c.expected[v]) << v;
        // The first value past the end catches a bound that is off by one, and 0xFFFFFFFF is what
        // a negative int such as -1 becomes when passed as unsigned.
        for (unsigned v : {static_cast<unsigned>(c.expected.size()), static_cast<unsigned>(c.expected.size() + 1),
                           0xFFFFFFFFu})
            EXPECT_EQ(c.convert(v), c.outOfRange) << v;
    }
}

// Values that travel both ways come back as they went: check-card mode, glyphs, capabilities, VAS mode, EMV option.
TEST_F(EnumConversionTest, ConvertBothWays_RoundTrip_SameFacadeValue) {
    // Each value goes down first and then up. Check-card mode 6, for example, becomes 229 and
    // returns as 6. Transaction type, amount input type and display prompt option are left out
    // because their global values (102 to 110, 9 to 13, 270 and 271) have no facade value on the
    // way up.
    for (unsigned v = 0; v <= 8; ++v)
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(C::convertToGlobalEnum_CheckCardMode(v), "t"), static_cast<int>(v));
    for (unsigned v = 0; v <= 39; ++v)
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(C::convertToGlobalEnum_CurrencyCharacter(v), "t"),
                  static_cast<int>(v));
    for (unsigned v = 0; v <= 3; ++v) {
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(C::convertToGlobalEnum_TerminalCapabilities(v), "t"),
                  static_cast<int>(v));
        // Dereferencing without a check relies on 0 to 3 being the whole valid range of this mode;
        // 4 would give an empty optional.
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(*C::convertToGlobalEnum_VASTerminalMode(v), "t"),
                  static_cast<int>(v));
    }
    for (unsigned v = 0; v <= 1; ++v)
        EXPECT_EQ(C::convertGlobalEnumToZAZezovaEnum(C::convertToGlobalEnum_EmvOption(v), "t"), static_cast<int>(v));
    // Needed for the zero cases: an unmapped global value would also come back as 0, and only its
    // console line would give it away.
    EXPECT_TRUE(console->lines().empty());
}

// The request record: each enumeration key converted, defaults written, other keys left alone.
TEST_F(EnumConversionTest, ConvertZAZezovaEnumToGlobalEnum_Records_ConvertedWithDefaults) {
    struct Case {
        const char* name;
        Dictionary in;
        Dictionary out;
    };
    // The check-card mode has two defaults: an absent key gives 226, a value out of range gives
    // 225. The currency characters are also written when absent, empty or null, as a list holding
    // 184. The EMV option, transaction type and terminal capabilities are converted when present
    // but never added. Numbers given as text are read as numbers, so "2" becomes 104 and "25"
    // becomes 183, while a list element that is a dictionary takes the default 184.
    const std::vector<Case> cases = {
        {"empty", {}, {{"checkCardMode", 226}, {"currencyCharacters", Array{Value(184)}}}},
        {"all keys",
         {{"emvOption", 1},
          {"transactionType", 6},
          {"checkCardMode", 8},
          {"terminalCapabilities", 3},
          {"currencyCharacters", Array{Value(0), Value(26), Value(28), Value(40)}},
          {"checkCardTimeout", "30"}},
         {{"emvOption", 37},
          {"transactionType", 108},
          {"checkCardMode", 232},
          {"terminalCapabilities", 256},
          {"currencyCharacters", Array{Value(158), Value(184), Value(186), Value(184)}},
          {"checkCardTimeout", "30"}}},
        {"out of range",
         {{"emvOption", 2}, {"transactionType", 9}, {"checkCardMode", 9}, {"terminalCapabilities", 7}},
         {{"emvOption", 36},
          {"transactionType", 102},
          {"checkCardMode", 225},
          {"terminalCapabilities", 253},
          {"currencyCharacters", Array{Value(184)}}}},
        {"negative and text values",
         {{"checkCardMode", -1}, {"transactionType", "2"}, {"currencyCharacters", Array{Value("25"), Value(Dictionary{})}}},
         {{"checkCardMode", 225}, {"transactionType", 104}, {"currencyCharacters", Array{Value(183), Value(184)}}}},
        {"empty list", {{"currencyCharacters", Array{}}}, {{"checkCardMode", 226}, {"currencyCharacters", Array{Value(184)}}}},
        {"null list", {{"currencyCharacters", Value()}}, {{"checkCardMode", 226}, {"currencyCharacters", Array{Value(184)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = C::convertZAZezovaEnumToGlobalEnum(c.in);
        ASSERT_TRUE(converted.has_value());
        // The loop below only visits expected keys, so this size check is what catches an extra
        // key in the result.
        EXPECT_EQ(converted->size(), c.out.size());
        for (const auto& [key, value] : c.out) {
            const Value* got = converted->get(key);
            ASSERT_NE(got, nullptr) << key;
            // The kind of the expected value picks the comparison, since lists, text and numbers
            // are each read through a different accessor.
            if (value.ifArray()) {
                ASSERT_NE(got->ifArray(), nullptr) << key;
                // An ASSERT and not an EXPECT, because the loop below indexes both lists and would
                // run past the end of a shorter result.
                ASSERT_EQ(got->ifArray()->size(), value.ifArray()->size()) << key;
                for (std::size_t i = 0; i < value.ifArray()->size(); ++i)
                    EXPECT_EQ((*got->ifArray())[i].toSigned(), (*value.ifArray())[i].toSigned()) << key << i;
            } else if (value.ifText()) {
                EXPECT_EQ(got->ifText() ? *got->ifText() : "", *value.ifText()) << key;
            } else {
                EXPECT_EQ(got->toSigned(), value.toSigned()) << key;
            }
        }
    }
}

// Currency characters that are present and not a list refuse the whole record.
TEST_F(EnumConversionTest, ConvertZAZezovaEnumToGlobalEnum_CurrencyCharactersNotList_Nothing) {
    // Unlike a null entry, which counts as absent and gets the default list, these three kinds
    // make the conversion return no record at all, not even the check-card default.
    for (const Value& v : {Value("USD"), Value(3), Value(Dictionary{{"a", 1}})}) {
        EXPECT_FALSE(C::convertZAZezovaEnumToGlobalEnum(Dictionary{{"currencyCharacters", v}}).has_value());
    }
}

// A missing entry gives -1 after "API ERROR ZR09"; a present one is read by the controller and converted.
TEST_F(EnumConversionTest, GetLocalEnum_MissingOrPresent_MinusOneOrConverted) {
    // The result -1 lies outside the facade values, so a caller can tell a missing entry from a
    // real 0.
    EXPECT_EQ(C::getLocalEnum(Dictionary{{"other", 1}}, kEmvDevice3_Wrapper_EnumValue1, "onWaitingForCard"), -1);
    EXPECT_EQ(console->lines(), std::vector<std::string>{"API ERROR ZR09"});
    console->clear();
    // Global value 45 becomes facade value 4. The 44 that follows becomes 0, which shows that a
    // present entry converting to 0 is not taken for a missing one; neither call may print.
    EXPECT_EQ(C::getLocalEnum(Dictionary{{kEmvDevice3_Wrapper_EnumValue1, 45}}, kEmvDevice3_Wrapper_EnumValue1,
                              "onReturnCheckCardResult"),
              ZAZezovaCheckCardResult_SwipedCard);
    EXPECT_EQ(C::getLocalEnum(Dictionary{{kEmvDevice3_Wrapper_EnumValue1, 44}}, kEmvDevice3_Wrapper_EnumValue1,
                              "onReturnCheckCardResult"),
              ZAZezovaCheckCardResult_NoCard);
    EXPECT_TRUE(console->lines().empty());
}

// Each name function gives its facade names in order, then the value in decimal.
TEST_F(EnumConversionTest, GetValueNameStrings_EveryValue_NameThenNumber) {
    struct Case {
        const char* name;
        std::function<std::string(unsigned)> f;
        std::vector<std::string> names;
    };
    // The position in each list is the facade value, so inserting a name in the middle shifts
    // every later expectation.
    const std::vector<Case> cases = {
        {"ControllerState", C::getControllerStateString, {"CommLinkUninitialized", "Idle", "WaitingForResponse"}},
        {"ConnectionMode", C::getConnectionModeString, {"None", "Audio", "Bluetooth", "USB"}},
        {"BatteryStatus", C::getBatteryStatusString, {"Low", "CriticallyLow"}},
        {"CheckCardMode", C::getCheckCardModeString,
         {"CheckCardMode_Swipe", "CheckCardMode_Insert", "CheckCardMode_Tap", "CheckCardMode_SwipeOrInsert",
          "CheckCardMode_SwipeOrTap", "CheckCardMode_SwipeOrInsertOrTap", "CheckCardMode_InsertOrTap",
          "CheckCardMode_ManualPanEntry", "CheckCardMode_QRCode"}},
        {"CheckCardResult", C::getCheckCardResultString,
         {"NoCard", "InsertedCard", "NotIccCard", "BadSwipe", "SwipedCard", "MagHeadFail", "UseIccCard",
          "TapCardDetected", "ManualPanEntry"}},
        {"ErrorType", C::getErrorTypeString,
         {"InvalidInput", "InvalidInput_NotNumeric", "InvalidInput_InputValueOutOfRange",
          "InvalidInput_InvalidDataFormat", "InvalidInput_NotAcceptAmountForThisTransactionType",
          "InvalidInput_NotAcceptCashbackForThisTransactionType", "Unknown", "IllegalStateException", "CommError",
          "CommandNotAvailable", "DeviceBusy", "CommLinkUninitialized", "InvalidFunctionInCurrentConnectionMode",
          "AudioFailToStart", "AudioFailToStart_OtherAudioIsPlaying", "AudioRecordingPermissionDenied",
          "AudioBackgroundTimeout", "BTv4NotSupported", "BTFailToStart", "BTAlreadyConnected",
          "HardwareNotSupported", "PCIError"}},
        {"TransactionResult", C::getTransactionResultString,
         {"Approved", "Terminated", "Declined", "CanceledOrTimeout", "CapkFail", "NotIcc", "CardBlocked",
          "DeviceError", "SelectApplicationFail", "CardNotSupported", "MissingMandatoryData", "NoEmvApps",
          "InvalidIccData", "ConditionsOfUseNotSatisfied", "ApplicationBlocked", "IccCardRemoved",
          "CardSchemeNotMatched", "Canceled", "Timeout"}},
        {"DisplayText", C::getDisplayTextString,
         {"APPROVED", "CALL_YOUR_BANK", "DECLINED", "ENTER_AMOUNT", "ENTER_PIN", "INCORRECT_PIN", "INSERT_CARD",
          "NOT_ACCEPTED", "PIN_OK", "PLEASE_WAIT", "REMOVE_CARD", "USE_MAG_STRIPE", "TRY_AGAIN",
          "REFER_TO_YOUR_PAYMENT_DEVICE", "TRANSACTION_TERMINATED", "PROCESSING", "LAST_PIN_TRY", "SELECT_ACCOUNT",
          "PRESENT_CARD", "APPROVED_PLEASE_SIGN", "PRESENT_CARD_AGAIN", "AUTHORISING",
          "INSERT_SWIPE_OR_TRY_ANOTHER_CARD", "INSERT_OR_SWIPE_CARD", "MULTIPLE_CARDS_DETECTED", "TIMEOUT",
          "APPLICATION_EXPIRED", "FINAL_CONFIRM", "SHOW_THANK_YOU", "PIN_TRY_LIMIT_EXCEEDED", "NOT_ICC_CARD",
          "CARD_INSERTED", "CARD_REMOVED", "NO_EMV_APPS"}},
        {"NfcDetectCardResult", C::getNfcDetectCardResultString,
         {"WaitingForCard", "WaitingCardRemoval", "CardDetected", "CardRemoved", "Timeout", "CardNotSupported",
          "MultipleCardDetected"}},
        {"PrintResult", C::getPrintResultString,
         {"Success", "NoPaperOrCoverOpened", "WrongPrinterCommand", "Overheat", "PrinterError"}},
        {"TerminalSettingStatus", C::getTerminalSettingStatusString,
         {"Success", "InvalidTlvFormat", "TagNotFound", "InvalidLength", "BootLoaderNotSupported",
          "TagNotAllowedToAccess", "TagNotWrittenCorrectly", "InvalidValue"}},
        {"AccountSelectionResult", C::getAccountSelectionResultString,
         {"Success", "Canceled", "Timeout", "InvalidSelection"}},
        {"VASResult", C::getVASResultString,
         {"Success", "VASDataNotFound", "VASDataNotActivated", "UserInterventionRequired", "IncorrectData",
          "UnsupportedAppVersion", "NonVASCardDetected"}},
        {"DisplayPromptResult", C::getDisplayPromptResultString,
         {"ConfirmButtonPressed", "CancelButtonPressed", "CancelledByCommand", "ButtonConfirmationTimeout",
          "DisplayEnd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned v = 0; v < c.names.size(); ++v) EXPECT_EQ(c.f(v), c.names[v]) << v;
        const auto n = static_cast<unsigned>(c.names.size());
        // The first value past the list must fall back to its own number as text, so a name added
        // to a function without being added here fails at this line.
        EXPECT_EQ(c.f(n), std::to_string(n));
        // 50 is past the end of the longest list, the 34 display texts, so it can serve as the
        // out-of-range value for every row.
        EXPECT_EQ(c.f(50), "50");
    }
    EXPECT_EQ(C::getErrorTypeString(19), "BTAlreadyConnected");
}
