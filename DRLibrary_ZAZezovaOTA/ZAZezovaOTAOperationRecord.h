// The reader update's operation record: the string-keyed record in which one
// operation keeps everything it has learnt, from its start-up checks to its
// end, when it is emptied. This file names its keys and the operation codes,
// and tells for each code which completion callback it ends with and how
// its progress is reported. Constants and pure look-ups; any thread.
#pragma once

#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerDelegate.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string_view>

namespace trovix::ota {

// ---- keys of the record
inline constexpr std::string_view kKey_UserOtaOperationCode = "kKey_UserOtaOperationCode";
inline constexpr std::string_view kKey_CurrentOtaOperationCode = "kKey_CurrentOtaOperationCode";
inline constexpr std::string_view kKey_CurrentOtaActionCode = "kKey_CurrentOtaActionCode";
inline constexpr std::string_view kKey_Current2ndPipelineActionCode = "kKey_Current2ndPipelineActionCode";
inline constexpr std::string_view kKey_UserOtaInputDict = "kKey_UserOtaInputDict";
inline constexpr std::string_view UserInput_InputDictionary = "UserInput_InputDictionary";
inline constexpr std::string_view kOtaProductionTest_1 = "kOtaProductionTest_1";

// ---- operation codes
inline constexpr std::string_view kMainOperation_GetTargetVersion_Single = "kMainOperation_GetTargetVersion_Single";
inline constexpr std::string_view kMainOperation_SetTargetVersion_Single = "kMainOperation_SetTargetVersion_Single";
inline constexpr std::string_view kMainOperation_GetTargetVersion_Multiple = "kMainOperation_GetTargetVersion_Multiple";
inline constexpr std::string_view kOtaOperation_KeyInjection_UserSelected = "kOtaOperation_KeyInjection_UserSelected";
inline constexpr std::string_view kOtaOperation_UpdateFirmware_UserSelected = "kOtaOperation_UpdateFirmware_UserSelected";
inline constexpr std::string_view kOtaOperation_UpdateSetting_UserSelected = "kOtaOperation_UpdateSetting_UserSelected";
inline constexpr std::string_view kOtaOperation_UpdateTlvConfig = "kOtaOperation_UpdateTlvConfig";
inline constexpr std::string_view kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected =
    "kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected";
inline constexpr std::string_view kOtaOperation_UpdateSetting_UpdateByHex_UserSelected =
    "kOtaOperation_UpdateSetting_UpdateByHex_UserSelected";
inline constexpr std::string_view kOtaOperation_UpdateFirmware_ZR0_K21 = "kOtaOperation_UpdateFirmware_ZR0_K21";
inline constexpr std::string_view kOtaOperation_UpdateFirmware_ZR0_ST = "kOtaOperation_UpdateFirmware_ZR0_ST";
inline constexpr std::string_view kOtaOperation_UpdateSetting_ZR0 = "kOtaOperation_UpdateSetting_ZR0";

// The completion callback of an operation code; none for an unknown or
// empty code.
std::optional<ZAZezovaOTAControllerDelegate::Operation> completionCallbackOf(std::string_view operationCode);
// Read, set or list target versions.
bool isTargetVersionOperation(std::string_view operationCode);
// The eight firmware and configuration updates (remote, older-reader forms
// and from a hex image), which report the general progress value.
bool isUpdateOperation(std::string_view operationCode);
bool isUpdateByHexOperation(std::string_view operationCode);

// The truth value of an input such as "forceUpdate": a bool, a number other
// than 0, or a text that starts (after white space, a sign and zeros) with
// "Y", "y", "T", "t" or a digit 1 to 9; false for none and anything else.
bool truthValueOf(const platform::Value* value);

// Overwrites the base key of an update by hex ("dekBDK") held in an input
// dictionary before the dictionary lets go of it.
void wipeBaseKey(platform::Dictionary& input);

}  // namespace trovix::ota
