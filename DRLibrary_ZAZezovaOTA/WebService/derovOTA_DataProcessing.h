// derovOTA_DataProcessing: reads the update token and its status out of the
// stored "GetToken" reply of the terminal-management service. Which members
// it reads depends on the requested operation and on the reader's command
// form (derovOTA_CmdTempData): the firmware token of a TLV reader is
// "FirmwareToken", the main-processor one of an older reader
// "MainProcessorToken", and so on. Stateless; any thread.
#pragma once

#include "Platform/Records/Value.h"

#include <string>

namespace trovix {

class derovOTA_DataProcessing {
public:
    // The member prefix for an operation record (its "kKey_UserOtaOperationCode"
    // and "kKey_CurrentOtaOperationCode") in the given command form; "xxxx"
    // where the operation has no token of that form.
    static std::string tokenPrefix(const platform::Dictionary& operationRecord, bool isTlvCommandFormat);
    // {"TypePrefix", "Token", "MissingInfo", "StatusCode", "StatusMessage"},
    // all texts, read from the transport's stored "GetToken" reply; a member
    // that is absent or null reads "".
    static platform::Dictionary extractTokenDataByCurrOperation(const platform::Dictionary& operationRecord);

    derovOTA_DataProcessing() = delete;
};

}  // namespace trovix
