/*
 * Translates between two numberings of the same enumerations: small facade values that start at 0
 * for each enumeration, and one global numbering from 0 to 276. Request values go in through one
 * converter per enumeration, or a whole record at a time, with integers read leniently by
 * intValueOf(). Results come back through a table fixed at compile time, where several global
 * values may share one facade value, so that direction cannot be reversed in general. Unusable
 * request values mostly take a default; a few converters return nothing so that the caller can
 * refuse. No mutable state is kept here.
 */
#include "DRLibrary/Wrapper/ZAZezovaEnumConversion.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Logging/ConsoleOutput.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace trovix {

using C = ZAZezovaEnumConversion;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Sets both the size of the table, 277 entries, and the bound tested before each lookup. A new
// global value above 276 needs this raised first.
constexpr unsigned kLastGlobalValue = 276;
// Facade values start at 0, so -1 cannot be mistaken for one.
constexpr int kNone = -1;

// The facade value of every global value 0..276, kNone where there is none.
// Written as ranges so each row reads like the numbering it converts.
constexpr std::array<int, kLastGlobalValue + 1> makeGlobalToFacadeTable() {
    std::array<int, kLastGlobalValue + 1> t{};
    // The braces above fill the table with 0, which is a real facade value; without this loop each
    // gap in the numbering would convert to 0 instead of counting as unmapped.
    for (auto& v : t) v = kNone;
    // Fits enumerations whose global values run in facade order. For 158 to 197, global 186 gives
    // 186 - 158 = 28. Both bounds are included.
    const auto offsetRange = [&t](unsigned first, unsigned last) {
        for (unsigned g = first; g <= last; ++g) t[g] = static_cast<int>(g - first);
    };
    // Controller state (3, printing, has no facade value).
    offsetRange(0, 2);
    // Battery status (33, not low, is never reported).
    offsetRange(34, 35);
    // EMV option.
    offsetRange(36, 37);
    // Check-card result: the legacy statuses 44..46 share the values of the
    // results they stand for.
    constexpr int checkCard[] = {0, 1, 2, 3, 4, 5, 0, 4, 7, 6, 7, 8};
    // Twelve entries cover 38 to 49. Global 45 takes index 7 and so gives 4, SwipedCard, the same
    // as 42.
    for (unsigned i = 0; i < std::size(checkCard); ++i) t[38 + i] = checkCard[i];
    // Error type (66 has no facade value).
    constexpr int errors[] = {0,  1,  2,  3,  4,  5,  6,  7,  11, 8,  9,  6,  6,  10, 20, 21,
                              kNone, 13, 18, 18, 18, 12, 12, 12, 12, 17, 19, 19, 16, 11, 15, 14};
    // Thirty-two entries cover 50 to 81. Several global errors fold into one facade error: 68, 69
    // and 70 all give 18, BTFailToStart. Inserting an element would shift every later mapping, so
    // additions must keep the positions.
    for (unsigned i = 0; i < std::size(errors); ++i) t[50 + i] = errors[i];
    // Transaction result.
    constexpr int results[] = {0, 1, 2, 3, 4, 5, 8, 7, 14, 10, 6, 7, 9, 11, 12, 13, 15, 16, 17, 18};
    // Twenty entries cover 82 to 101. Here 88 gives 8 while 89 and 93 both give 7, DeviceError.
    // Nothing is assigned to 102 to 110, which stay unmapped in this direction.
    for (unsigned i = 0; i < std::size(results); ++i) t[82 + i] = results[i];
    // The controllers' two-valued code.
    offsetRange(111, 112);
    // Display text: 117, 118, 127, 129, 134, 135, 137, 138 and 140 have none.
    constexpr int texts[] = {0,  1,  kNone, kNone, 2,  3,  4,     5,  6,     7,  8,     9,
                             kNone, 10, kNone, 11, 12, 13, 14,    kNone, kNone, 15, kNone, kNone,
                             16, kNone, 17};
    // Twenty-seven entries cover 115 to 141, ending with 141 as 17. The gaps are the reason a
    // plain offset does not work for this part.
    for (unsigned i = 0; i < std::size(texts); ++i) t[115 + i] = texts[i];
    // From 142 on there are no gaps, and the numbering continues where the list above stopped: 142
    // gives 18 and 157 gives 33, the last name in kDisplayTextNames.
    for (unsigned g = 142; g <= 157; ++g) t[g] = static_cast<int>(g - 142 + 18);
    // Currency character glyphs.
    offsetRange(158, 197);
    // PIN entry result (201 has none; both bypass codes give Bypassed).
    constexpr int pins[] = {0, 1, 2, kNone, 3, 3, 4, 5};
    // Eight entries cover 198 to 205; 202 and 203 share the value 3.
    for (unsigned i = 0; i < std::size(pins); ++i) t[198 + i] = pins[i];
    offsetRange(206, 210);  // print result
    offsetRange(211, 218);  // terminal setting status
    offsetRange(219, 223);  // phone number entry result
    // Check-card mode: the inverse of the request table.
    constexpr int modes[] = {0, 3, 4, 5, 1, 6, 2, 7, 8};
    // Must be changed together with kCheckCardModeToGlobal. Facade mode 1 goes out as 228, and
    // index 228 - 224 = 4 holds 1 again.
    for (unsigned i = 0; i < std::size(modes); ++i) t[224 + i] = modes[i];
    offsetRange(236, 242);  // NFC detect-card result
    offsetRange(243, 244);  // PIN entry source
    offsetRange(245, 248);  // session error
    offsetRange(249, 252);  // account selection result
    offsetRange(253, 256);  // terminal capabilities
    offsetRange(257, 260);  // VAS terminal mode
    offsetRange(263, 269);  // VAS result
    offsetRange(272, 276);  // display-prompt result
    return t;
}

// Being constexpr, the table is complete before any code runs, so lookups from static initialisers
// work, and an index outside it while filling would stop the build.
constexpr auto kGlobalToFacade = makeGlobalToFacadeTable();

// Indexed by facade mode. The two numberings order the modes differently, so this is a lookup and
// not an offset: 3 gives 225 but 1 gives 228.
constexpr int kCheckCardModeToGlobal[] = {224, 228, 230, 225, 226, 227, 229, 231, 232};

template <std::size_t N>
std::string nameOr(const char* const (&names)[N], unsigned value) {
    // The array length is deduced, so the bound follows when a name is added. A value past the end
    // is shown as its number, for example "7" for connection mode 7, which keeps unexpected values
    // visible in a log.
    if (value < N) return names[value];
    return std::to_string(value);
}

// In this and the following name lists the position is the facade value, so order matters and a
// new name belongs at the index of its value.
constexpr const char* kControllerStateNames[] = {"CommLinkUninitialized", "Idle", "WaitingForResponse"};
constexpr const char* kConnectionModeNames[] = {"None", "Audio", "Bluetooth", "USB"};
constexpr const char* kBatteryStatusNames[] = {"Low", "CriticallyLow"};
constexpr const char* kCheckCardModeNames[] = {
    "CheckCardMode_Swipe",          "CheckCardMode_Insert",        "CheckCardMode_Tap",
    "CheckCardMode_SwipeOrInsert",  "CheckCardMode_SwipeOrTap",    "CheckCardMode_SwipeOrInsertOrTap",
    "CheckCardMode_InsertOrTap",    "CheckCardMode_ManualPanEntry", "CheckCardMode_QRCode"};
constexpr const char* kCheckCardResultNames[] = {"NoCard",      "InsertedCard", "NotIccCard",
                                                 "BadSwipe",    "SwipedCard",   "MagHeadFail",
                                                 "UseIccCard",  "TapCardDetected", "ManualPanEntry"};
// Twenty-two names for the values 0 to 21, the highest value the global error mapping yields.
constexpr const char* kErrorTypeNames[] = {"InvalidInput",
                                           "InvalidInput_NotNumeric",
                                           "InvalidInput_InputValueOutOfRange",
                                           "InvalidInput_InvalidDataFormat",
                                           "InvalidInput_NotAcceptAmountForThisTransactionType",
                                           "InvalidInput_NotAcceptCashbackForThisTransactionType",
                                           "Unknown",
                                           "IllegalStateException",
                                           "CommError",
                                           "CommandNotAvailable",
                                           "DeviceBusy",
                                           "CommLinkUninitialized",
                                           "InvalidFunctionInCurrentConnectionMode",
                                           "AudioFailToStart",
                                           "AudioFailToStart_OtherAudioIsPlaying",
                                           "AudioRecordingPermissionDenied",
                                           "AudioBackgroundTimeout",
                                           "BTv4NotSupported",
                                           "BTFailToStart",
                                           "BTAlreadyConnected",
                                           "HardwareNotSupported",
                                           "PCIError"};
constexpr const char* kTransactionResultNames[] = {
    "Approved",          "Terminated",    "Declined",         "CanceledOrTimeout",
    "CapkFail",          "NotIcc",        "CardBlocked",      "DeviceError",
    "SelectApplicationFail", "CardNotSupported", "MissingMandatoryData", "NoEmvApps",
    "InvalidIccData",    "ConditionsOfUseNotSatisfied", "ApplicationBlocked", "IccCardRemoved",
    "CardSchemeNotMatched", "Canceled",   "Timeout"};
// Thirty-four names for 0 to 33. PROCESSING stands at 15, which is also what unmapped display
// texts are turned into.
constexpr const char* kDisplayTextNames[] = {"APPROVED",
                                             "CALL_YOUR_BANK",
                                             "DECLINED",
                                             "ENTER_AMOUNT",
                                             "ENTER_PIN",
                                             "INCORRECT_PIN",
                                             "INSERT_CARD",
                                             "NOT_ACCEPTED",
                                             "PIN_OK",
                                             "PLEASE_WAIT",
                                             "REMOVE_CARD",
                                             "USE_MAG_STRIPE",
                                             "TRY_AGAIN",
                                             "REFER_TO_YOUR_PAYMENT_DEVICE",
                                             "TRANSACTION_TERMINATED",
                                             "PROCESSING",
                                             "LAST_PIN_TRY",
                                             "SELECT_ACCOUNT",
                                             "PRESENT_CARD",
                                             "APPROVED_PLEASE_SIGN",
                                             "PRESENT_CARD_AGAIN",
                                             "AUTHORISING",
                                             "INSERT_SWIPE_OR_TRY_ANOTHER_CARD",
                                             "INSERT_OR_SWIPE_CARD",
                                             "MULTIPLE_CARDS_DETECTED",
                                             "TIMEOUT",
                                             "APPLICATION_EXPIRED",
                                             "FINAL_CONFIRM",
                                             "SHOW_THANK_YOU",
                                             "PIN_TRY_LIMIT_EXCEEDED",
                                             "NOT_ICC_CARD",
                                             "CARD_INSERTED",
                                             "CARD_REMOVED",
                                             "NO_EMV_APPS"};
constexpr const char* kNfcDetectCardResultNames[] = {"WaitingForCard", "WaitingCardRemoval", "CardDetected",
                                                     "CardRemoved",    "Timeout",            "CardNotSupported",
                                                     "MultipleCardDetected"};
constexpr const char* kPrintResultNames[] = {"Success", "NoPaperOrCoverOpened", "WrongPrinterCommand", "Overheat",
                                             "PrinterError"};
constexpr const char* kTerminalSettingStatusNames[] = {
    "Success",         "InvalidTlvFormat", "TagNotFound", "InvalidLength", "BootLoaderNotSupported",
    "TagNotAllowedToAccess", "TagNotWrittenCorrectly", "InvalidValue"};
constexpr const char* kAccountSelectionResultNames[] = {"Success", "Canceled", "Timeout", "InvalidSelection"};
constexpr const char* kVASResultNames[] = {"Success",       "VASDataNotFound",       "VASDataNotActivated",
                                           "UserInterventionRequired", "IncorrectData", "UnsupportedAppVersion",
                                           "NonVASCardDetected"};
constexpr const char* kDisplayPromptResultNames[] = {"ConfirmButtonPressed", "CancelButtonPressed",
                                                     "CancelledByCommand", "ButtonConfirmationTimeout",
                                                     "DisplayEnd"};

// A record entry's integer read as unsigned, the way the facade hands request
// values to its converters (a negative value wraps to a large one and takes
// the converter's default); nothing when the entry holds no integer.
std::optional<unsigned> unsignedEntry(const Dictionary& record, const char* key) {
    // A missing entry and one without an integer reading look alike to the caller;
    // convertZAZezovaEnumToGlobalEnum() therefore checks contains() first where the difference
    // counts.
    const Value* v = record.get(key);
    if (!v) return std::nullopt;
    const auto n = C::intValueOf(*v);
    if (!n) return std::nullopt;
    return static_cast<unsigned>(static_cast<unsigned long long>(*n));
}

}  // namespace

// ---------------------------------------------------------------- into the global numbering

int C::convertToGlobalEnum_TransactionType(unsigned value) {
    // The nine facade values 0 to 8 follow Goods in the same order, so an offset is enough.
    // Anything larger, including a wrapped negative, becomes Goods without an error.
    return value <= 8 ? static_cast<int>(value) + EmvDevice3_GlobalEnum_TransactionType_Goods
                      : EmvDevice3_GlobalEnum_TransactionType_Goods;
}

int C::convertToGlobalEnum_CurrencyCharacter(unsigned value) {
    // The default is the blank glyph and not the first one, so an unknown character leaves a space
    // instead of showing a wrong letter.
    return value <= 39 ? static_cast<int>(value) + EmvDevice3_GlobalEnum_CurrencyCharacter_A
                       : EmvDevice3_GlobalEnum_CurrencyCharacter_Blank;
}

int C::convertToGlobalEnum_CheckCardMode(unsigned value) {
    // The bound comes from the table itself. Facade mode 9 is the first outside it and takes
    // SwipeOrInsert.
    return value < std::size(kCheckCardModeToGlobal) ? kCheckCardModeToGlobal[value]
                                                     : static_cast<int>(EmvDevice3_GlobalEnum_CheckCardMode_SwipeOrInsert);
}

Array C::convertToGlobalEnum_CurrencyCharacters(const Array& list) {
    Array out;
    out.reserve(list.size());
    for (const Value& element : list) {
        // Each element yields exactly one glyph, so positions and length are kept. One that cannot
        // be read as an integer becomes a blank instead of being dropped or failing the whole
        // list.
        const auto n = intValueOf(element);
        out.emplace_back(n ? convertToGlobalEnum_CurrencyCharacter(static_cast<unsigned>(*n))
                           : static_cast<int>(EmvDevice3_GlobalEnum_CurrencyCharacter_Blank));
    }
    return out;
}

int C::convertToGlobalEnum_EmvOption(unsigned value) {
    // Option 0 and unknown options are treated alike; only the exact value 1 selects Option1.
    return value == 1 ? EmvDevice3_GlobalEnum_EmvOption_Option1 : EmvDevice3_GlobalEnum_EmvOption_Option0;
}

int C::convertToGlobalEnum_TerminalCapabilities(unsigned value) {
    // Accepts 0 to 3; a larger value falls back to the first capability set.
    return value <= 3 ? static_cast<int>(value) + EmvDevice3_GlobalEnum_TerminalCapabilities_Value0
                      : EmvDevice3_GlobalEnum_TerminalCapabilities_Value0;
}

int C::convertToGlobalEnum_AmountInputType(unsigned value) {
    // Accepts 0 to 4. enableInputAmountRequest() relies on the fallback by passing 99 when no type
    // was given.
    return value <= 4 ? static_cast<int>(value) + EmvDevice3_GlobalEnum_AmountInputType_AmountOnly
                      : EmvDevice3_GlobalEnum_AmountInputType_AmountOnly;
}

std::optional<int> C::convertToGlobalEnum_VASTerminalMode(unsigned value) {
    // Returns nothing for an unknown mode instead of choosing a default, which lets the request be
    // refused with an out-of-range error.
    if (value > 3) return std::nullopt;
    return static_cast<int>(value) + EmvDevice3_GlobalEnum_VasMode_Mode0;
}

std::optional<int> C::convertToGlobalEnum_DisplayPromptOption(unsigned value) {
    // As with the VAS mode, values other than 0 and 1 are left for the caller to report.
    if (value > 1) return std::nullopt;
    return static_cast<int>(value) + EmvDevice3_GlobalEnum_PromptOption_Option0;
}

std::optional<Dictionary> C::convertZAZezovaEnumToGlobalEnum(const Dictionary& record) {
    // Entries are replaced in a copy, so the caller's record is untouched even after a refusal. A
    // record must be converted once only: emvOption 1 becomes a global value, and reading that
    // again as a facade value would select Option0.
    Dictionary d = record;
    // 1.
    if (d.contains("emvOption")) {
        d.set("emvOption", convertToGlobalEnum_EmvOption(unsignedEntry(d, "emvOption").value_or(0)));
    }
    // 2. An entry without an integer reads as 0, as a text without digits would.
    if (d.contains("transactionType")) {
        d.set("transactionType", convertToGlobalEnum_TransactionType(unsignedEntry(d, "transactionType").value_or(0)));
    }
    // 3.
    if (d.contains("checkCardMode")) {
        // Present but unreadable is not the same as absent. The first reads as 0 and gives Swipe;
        // the second takes the SwipeOrTap default below, so the result of this function holds a
        // mode in either case.
        d.set("checkCardMode", convertToGlobalEnum_CheckCardMode(unsignedEntry(d, "checkCardMode").value_or(0)));
    } else {
        d.set("checkCardMode", static_cast<int>(EmvDevice3_GlobalEnum_CheckCardMode_SwipeOrTap));
    }
    // 4.
    if (d.contains("terminalCapabilities")) {
        d.set("terminalCapabilities",
              convertToGlobalEnum_TerminalCapabilities(unsignedEntry(d, "terminalCapabilities").value_or(0)));
    }
    // 5. A null entry counts as absent; an entry with no elements (an empty
    // list, text or dictionary) as empty, as for amounts.
    const Value* chars = d.get("currencyCharacters");
    // Fetched after the earlier set() calls so that the pointer refers to the current contents.
    // Numbers and booleans count as having elements and are then refused for not being a list.
    const bool hasElements = chars && !chars->isNull() && !(chars->ifArray() && chars->ifArray()->empty()) &&
                             !(chars->ifText() && chars->ifText()->empty()) &&
                             !(chars->ifDictionary() && chars->ifDictionary()->empty());
    if (hasElements) {
        const Array* list = chars->ifArray();
        // The sole refusal in this function; the facade's wrapper turns it into an error callback.
        if (!list) return std::nullopt;
        // The new list is complete before set() replaces the one that the pointer refers to.
        d.set("currencyCharacters", convertToGlobalEnum_CurrencyCharacters(*list));
    } else {
        // Unlike enableInputAmountRequest(), this leaves no record without currency characters: a
        // single blank is put in.
        d.set("currencyCharacters", Array{Value(static_cast<int>(EmvDevice3_GlobalEnum_CurrencyCharacter_Blank))});
    }
    return d;
}

// The one integer reading used for request values. Null, bytes, lists, dictionaries and objects
// have none and give nothing, which callers must keep apart from a genuine 0.
std::optional<long long> C::intValueOf(const Value& value) {
    if (const auto* b = value.ifBool()) return *b ? 1 : 0;
    if (const auto* s = value.ifSigned()) return static_cast<long long>(*s);
    if (const auto* u = value.ifUnsigned()) return static_cast<long long>(*u);
    if (const auto* d = value.ifDouble()) {
        // Rejects NaN, infinities and magnitudes that might not fit, since converting those to an
        // integer is undefined. The limit lies a little under the largest long long, about
        // 9.223e18.
        if (!std::isfinite(*d) || std::fabs(*d) > 9.2e18) return std::nullopt;
        // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<long long>(*d);
    }
    if (const auto* t = value.ifText()) {
        // Leading blanks, an optional sign, then digits; none gives 0.
        std::size_t i = 0;
        while (i < t->size() && std::isspace(static_cast<unsigned char>((*t)[i]))) ++i;
        bool negative = false;
        // The index moves past the sign whichever it is, but only a minus sets the flag. The text
        // " -12ab" thus gives -12, and "abc" gives 0.
        if (i < t->size() && ((*t)[i] == '-' || (*t)[i] == '+')) negative = (*t)[i++] == '-';
        long long n = 0;
        for (; i < t->size() && std::isdigit(static_cast<unsigned char>((*t)[i])); ++i) {
            // The largest n allowed through is 922337203685477579; times ten plus 9 this is
            // 9223372036854775799, still below the maximum of 9223372036854775807. Because n stays
            // in range and is not negative, negating it afterwards cannot overflow.
            if (n > 922337203685477579LL) break;  // stays within range; the rest is ignored
            n = n * 10 + ((*t)[i] - '0');
        }
        return negative ? -n : n;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- out of the global numbering

int C::getLocalEnum(const Dictionary& record, const std::string& keyName, const std::string& callFrom) {
    // A missing key gives -1 and a console line, which differs from the 0 returned for a number
    // without a mapping.
    if (!record.contains(keyName)) {
        platform::ConsoleOutput::writeLine("API ERROR ZR09");
        return -1;
    }
    const int global = EmvDevice3_MainController::getDictData_EmvDevice3_GlobalEnum(record, keyName);
    // A negative number becomes a very large unsigned one here, lands beyond the table and is
    // handled as unmapped.
    return convertGlobalEnumToZAZezovaEnum(static_cast<unsigned>(global), callFrom);
}

// The range is tested before the table is read; swapping the two conditions would index past its
// end. The empty result lets a caller tell an unmapped number from one that really converts to 0.
std::optional<int> C::facadeValueOfGlobalEnum(unsigned globalValue) {
    if (globalValue > kLastGlobalValue || kGlobalToFacade[globalValue] == kNone) return std::nullopt;
    return kGlobalToFacade[globalValue];
}

// Gives a plain number in every case. Global 66 has no mapping, so it is written to the console
// and returned as 0, which is also a valid facade value; where that matters, use
// facadeValueOfGlobalEnum().
int C::convertGlobalEnumToZAZezovaEnum(unsigned globalValue, const std::string& callFrom) {
    if (const auto v = facadeValueOfGlobalEnum(globalValue)) return *v;
    // Unmapped display texts such as 117 become PROCESSING with no console line. The choice hangs
    // on the exact caller name, so a differently spelled callFrom takes the error path below.
    if (callFrom == "onRequestDisplayText") return ZAZezovaDisplayText_PROCESSING;
    // The value as the signed number "%d" prints.
    platform::ConsoleOutput::writeLine("ERROR - API Enum Mapping Error ZAZezova (" +
                                       std::to_string(static_cast<int>(globalValue)) + ") " + callFrom);
    return 0;
}

// ---------------------------------------------------------------- value names

std::string C::getControllerStateString(unsigned v) { return nameOr(kControllerStateNames, v); }
std::string C::getConnectionModeString(unsigned v) { return nameOr(kConnectionModeNames, v); }
// Also supplies the error name in the log line that TriggerCallback_onError() writes.
std::string C::getErrorTypeString(unsigned v) { return nameOr(kErrorTypeNames, v); }
std::string C::getBatteryStatusString(unsigned v) { return nameOr(kBatteryStatusNames, v); }
std::string C::getCheckCardModeString(unsigned v) { return nameOr(kCheckCardModeNames, v); }
std::string C::getCheckCardResultString(unsigned v) { return nameOr(kCheckCardResultNames, v); }
std::string C::getDisplayTextString(unsigned v) { return nameOr(kDisplayTextNames, v); }
std::string C::getTransactionResultString(unsigned v) { return nameOr(kTransactionResultNames, v); }
// Seven names match the seven global values 236 to 242, so 242 converts to 6 and reads
// "MultipleCardDetected".
std::string C::getNfcDetectCardResultString(unsigned v) { return nameOr(kNfcDetectCardResultNames, v); }
std::string C::getPrintResultString(unsigned v) { return nameOr(kPrintResultNames, v); }
// Takes the facade value and not the global one: 218 must first become 7 to read "InvalidValue",
// while 218 passed directly would come back as "218".
std::string C::getTerminalSettingStatusString(unsigned v) { return nameOr(kTerminalSettingStatusNames, v); }
std::string C::getAccountSelectionResultString(unsigned v) { return nameOr(kAccountSelectionResultNames, v); }
std::string C::getVASResultString(unsigned v) { return nameOr(kVASResultNames, v); }
// Global 276, the last entry of the table, converts to 4 and is named "DisplayEnd" here.
std::string C::getDisplayPromptResultString(unsigned v) { return nameOr(kDisplayPromptResultNames, v); }

}  // namespace trovix
