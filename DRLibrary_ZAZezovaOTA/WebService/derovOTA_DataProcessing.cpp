/*
 * Picks out of the stored "GetToken" reply the texts that belong to one operation. The requested
 * operation selects a table row, the reader's command form selects the column, and the prefix
 * found there is put before four member names that are looked up in the web-service transport.
 * Nothing is sent from here, so the reply must be stored and the command-form flag set before the
 * call.
 */
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_DataProcessing.h"

#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_WebserviceController.h"

#include <array>
#include <string_view>

namespace trovix {

namespace {

struct PrefixRow {
    std::string_view operationCode;
    std::string_view tlvForm;
    std::string_view oldForm;
};

// By requested operation; "xxxx" where the form has no token.
constexpr std::array<PrefixRow, 7> kPrefixes{{
    {"kOtaOperation_UpdateFirmware_UserSelected", "Firmware", "xxxx"},
    {"kOtaOperation_UpdateSetting_UserSelected", "Config", "xxxx"},
    {"kOtaOperation_KeyInjection_UserSelected", "Key", "Key"},
    {"kOtaOperation_UpdateTlvConfig", "TLV", "TLV"},
    {"kOtaOperation_UpdateFirmware_ZR0_K21", "xxxx", "Coprocessor"},
    {"kOtaOperation_UpdateFirmware_ZR0_ST", "xxxx", "MainProcessor"},
    {"kOtaOperation_UpdateSetting_ZR0", "xxxx", "Config"},
}};

}  // namespace

std::string derovOTA_DataProcessing::tokenPrefix(const platform::Dictionary& operationRecord, bool isTlvCommandFormat) {
    const std::string requested = operationRecord.text("kKey_UserOtaOperationCode").valueOr("");
    const std::string current = operationRecord.text("kKey_CurrentOtaOperationCode").valueOr("");
    for (const PrefixRow& row : kPrefixes) {
        if (row.operationCode != requested) continue;
        // The TLV column is final: the current operation matters only to the older form below.
        if (isTlvCommandFormat) return std::string(row.tlvForm);
        // The ST update writes the main-processor image, then its configuration.
        if (requested == "kOtaOperation_UpdateFirmware_ZR0_ST" && current == "kOtaOperation_UpdateSetting_ZR0")
            return "Config";
        return std::string(row.oldForm);
    }
    // A missing or unlisted operation code ends here, so the lookups ask for "xxxxToken" and the
    // like instead of another operation's token.
    return "xxxx";
}

platform::Dictionary derovOTA_DataProcessing::extractTokenDataByCurrOperation(
    const platform::Dictionary& operationRecord) {
    const std::string prefix = tokenPrefix(operationRecord, derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat());
    const auto& ws = derovOTA_WebserviceController::sharedInstance();
    platform::Dictionary record;
    record.set("TypePrefix", prefix);
    // With prefix "Key" this reads "KeyToken", "KeyMissingInfo" and so on, but stores them without
    // the prefix, so callers use the same four names for every operation.
    for (const char* member : {"Token", "MissingInfo", "StatusCode", "StatusMessage"})
        record.set(member, ws.getWsResponseStringByWsMethodCode("GetToken", prefix + member));
    return record;
}

}  // namespace trovix
