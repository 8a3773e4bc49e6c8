// ZAZezovaEnumConversion: the conversions between the device facade's 0-based
// enumerations (ZAZezovaControllerEnum.h) and the driver's global numbering
// (EmvDevice3_GlobalEnum), and the value names the facade writes in its debug
// lines. `ZAZezovaController` offers these under the same names; the request
// operations convert on the way down, the callback dispatcher on the way up.
//
// Class operations only, pure functions of their arguments apart from the
// console lines of the two failure cases; any thread.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class ZAZezovaEnumConversion {
public:
    ZAZezovaEnumConversion() = delete;

    // ---- Into the global numbering. Out-of-range facade values take the
    // default named with each operation; only the VAS terminal mode and the
    // display-prompt option are refused (nothing).
    // 0..8 -> 102..110; larger -> 102 (Goods).
    static int convertToGlobalEnum_TransactionType(unsigned value);
    // 0..39 -> 158..197; larger -> 184 (blank).
    static int convertToGlobalEnum_CurrencyCharacter(unsigned value);
    // The check-card mode table (0 -> 224, 1 -> 228, 2 -> 230, 3 -> 225,
    // 4 -> 226, 5 -> 227, 6 -> 229, 7 -> 231, 8 -> 232); larger -> 225.
    static int convertToGlobalEnum_CheckCardMode(unsigned value);
    // A new list of the same length, each element's integer value converted by
    // convertToGlobalEnum_CurrencyCharacter; an element that holds no integer
    // (neither a number nor a decimal text) becomes the blank glyph 184.
    static platform::Array convertToGlobalEnum_CurrencyCharacters(const platform::Array& list);
    // 1 -> 37; every other value -> 36.
    static int convertToGlobalEnum_EmvOption(unsigned value);
    // 0..3 -> 253..256; anything else -> 253.
    static int convertToGlobalEnum_TerminalCapabilities(unsigned value);
    // 0..4 -> 9..13; anything else -> 9 (AmountOnly).
    static int convertToGlobalEnum_AmountInputType(unsigned value);
    // 0..3 -> 257..260; larger -> nothing (the caller reports
    // InvalidInput_InputValueOutOfRange "Invalid vasTerminalMode").
    static std::optional<int> convertToGlobalEnum_VASTerminalMode(unsigned value);
    // 0 -> 270, 1 -> 271; other -> nothing (the caller reports
    // InvalidInput_InputValueOutOfRange "Invalid option").
    static std::optional<int> convertToGlobalEnum_DisplayPromptOption(unsigned value);

    // The check-card and EMV-start request records: a copy with "emvOption",
    // "transactionType", "checkCardMode" (absent: 226), "terminalCapabilities"
    // and "currencyCharacters" (absent, null or without elements: [184]) in
    // global values. Nothing when "currencyCharacters" holds something other
    // than a list: the caller then reports InvalidInput
    // "Invalid currencyCharacters" and forwards nothing.
    static std::optional<platform::Dictionary> convertZAZezovaEnumToGlobalEnum(const platform::Dictionary& record);

    // The integer a record value holds as the facade reads request entries: a
    // number (truncated), or the leading decimal integer of a text; nothing
    // for any other kind.
    static std::optional<long long> intValueOf(const platform::Value& value);

    // ---- Out of the global numbering.
    // -1 after the console line "API ERROR ZR09" when the record has no entry
    // under the key; otherwise the protocol controller's reading of the entry
    // (getDictData_EmvDevice3_GlobalEnum) converted by
    // convertGlobalEnumToZAZezovaEnum.
    static int getLocalEnum(const platform::Dictionary& record, const std::string& keyName,
                            const std::string& callFrom);
    // The facade value of a global value; a value without one gives 15
    // (PROCESSING) for "onRequestDisplayText", otherwise 0 after the console
    // line "ERROR - API Enum Mapping Error ZAZezova (<value>) <callFrom>".
    static int convertGlobalEnumToZAZezovaEnum(unsigned globalValue, const std::string& callFrom);
    // The facade value of a global value, or nothing when it has none (no
    // console line): the table behind convertGlobalEnumToZAZezovaEnum.
    static std::optional<int> facadeValueOfGlobalEnum(unsigned globalValue);

    // ---- Value names for debug lines: the facade name of the value, or the
    // value in decimal when it has none.
    static std::string getControllerStateString(unsigned value);
    static std::string getConnectionModeString(unsigned value);
    static std::string getErrorTypeString(unsigned value);
    static std::string getBatteryStatusString(unsigned value);
    static std::string getCheckCardModeString(unsigned value);
    static std::string getCheckCardResultString(unsigned value);
    static std::string getDisplayTextString(unsigned value);
    static std::string getTransactionResultString(unsigned value);
    static std::string getNfcDetectCardResultString(unsigned value);
    static std::string getPrintResultString(unsigned value);
    static std::string getTerminalSettingStatusString(unsigned value);
    static std::string getAccountSelectionResultString(unsigned value);
    static std::string getVASResultString(unsigned value);
    static std::string getDisplayPromptResultString(unsigned value);
};

}  // namespace trovix
