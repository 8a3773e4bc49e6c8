/*
 * Sorts operation codes and interprets two kinds of user input for the update. A table leads from
 * each code to the delegate callback that reports its result, and three predicates group the codes
 * for callers that treat a group alike. The other two functions work on input values: one
 * overwrites a key text in place, the other reads a loosely typed flag. Nothing here keeps state
 * between calls.
 */
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"

#include "Platform/Crypto/SecureWipe.h"

#include <array>
#include <utility>

namespace trovix::ota {

namespace {

using Callback = ZAZezovaOTAControllerDelegate::Operation;

// Several codes may share a callback. The size is fixed, so it has to change with the rows: too
// small does not compile, and too large leaves a row with an empty code that would match an empty
// operation code.
constexpr std::array<std::pair<std::string_view, Callback>, 12> kCompletions{{
    {kOtaOperation_KeyInjection_UserSelected, Callback::onReturnRemoteKeyInjectionResult_responseMessage_},
    {kOtaOperation_UpdateFirmware_UserSelected, Callback::onReturnRemoteFirmwareUpdateResult_responseMessage_},
    {kOtaOperation_UpdateFirmware_ZR0_K21, Callback::onReturnRemoteFirmwareUpdateResult_responseMessage_},
    {kOtaOperation_UpdateFirmware_ZR0_ST, Callback::onReturnRemoteFirmwareUpdateResult_responseMessage_},
    {kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected, Callback::onReturnLocalFirmwareUpdateResult_responseMessage_},
    {kOtaOperation_UpdateSetting_UserSelected, Callback::onReturnRemoteConfigUpdateResult_responseMessage_},
    {kOtaOperation_UpdateSetting_ZR0, Callback::onReturnRemoteConfigUpdateResult_responseMessage_},
    {kOtaOperation_UpdateTlvConfig, Callback::onReturnRemoteConfigUpdateResult_responseMessage_},
    {kOtaOperation_UpdateSetting_UpdateByHex_UserSelected, Callback::onReturnLocalConfigUpdateResult_responseMessage_},
    {kMainOperation_GetTargetVersion_Single, Callback::onReturnTargetVersionResult_data_},
    {kMainOperation_SetTargetVersion_Single, Callback::onReturnSetTargetVersionResult_responseMessage_},
    {kMainOperation_GetTargetVersion_Multiple, Callback::onReturnTargetVersionListResult_list_responseMessage_},
}};

}  // namespace

// An unknown or empty code gives no callback, so the caller has to check the result before using
// it.
std::optional<Callback> completionCallbackOf(std::string_view operationCode) {
    for (const auto& [code, callback] : kCompletions)
        if (code == operationCode) return callback;
    return std::nullopt;
}

bool isTargetVersionOperation(std::string_view operationCode) {
    return operationCode == kMainOperation_GetTargetVersion_Single ||
           operationCode == kMainOperation_SetTargetVersion_Single ||
           operationCode == kMainOperation_GetTargetVersion_Multiple;
}

bool isUpdateByHexOperation(std::string_view operationCode) {
    return operationCode == kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected ||
           operationCode == kOtaOperation_UpdateSetting_UpdateByHex_UserSelected;
}

// Includes the updates from hex data, but neither key injection nor the target version operations.
bool isUpdateOperation(std::string_view operationCode) {
    return operationCode == kOtaOperation_UpdateFirmware_UserSelected ||
           operationCode == kOtaOperation_UpdateFirmware_ZR0_K21 || operationCode == kOtaOperation_UpdateFirmware_ZR0_ST ||
           operationCode == kOtaOperation_UpdateSetting_UserSelected || operationCode == kOtaOperation_UpdateSetting_ZR0 ||
           operationCode == kOtaOperation_UpdateTlvConfig || isUpdateByHexOperation(operationCode);
}

// Overwrites the text where it lies and does not remove the entry. Without a "dekBDK" text nothing
// happens.
void wipeBaseKey(platform::Dictionary& input) {
    platform::Value* value = input.get("dekBDK");
    const std::string* text = value ? value->ifText() : nullptr;
    // The text belongs to this dictionary's own (deep) copy of the value.
    if (text) platform::secureWipe(const_cast<std::string&>(*text));
}

// Booleans and numbers are taken directly. In a text, leading blanks, one sign and zeros are
// skipped and the next character decides: " -007" is true through the 7, while "0x1" and "no" are
// false.
bool truthValueOf(const platform::Value* value) {
    if (!value) return false;
    if (const bool* b = value->ifBool()) return *b;
    if (const auto n = value->toDouble()) return *n != 0;
    const std::string* text = value->ifText();
    if (!text) return false;
    std::size_t i = text->find_first_not_of(" \t\n\r");
    if (i == std::string::npos) return false;
    if ((*text)[i] == '+' || (*text)[i] == '-') ++i;
    while (i < text->size() && (*text)[i] == '0') ++i;
    // Nothing but zeros or a lone sign was found, as in "00" or "+", which counts as false.
    if (i >= text->size()) return false;
    const char c = (*text)[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace trovix::ota
