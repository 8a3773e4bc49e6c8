/*
 * Holds the working data of the older command protocol in one process-wide object and resets it in
 * groups: per command, preset amount, batch transfer and device identity. Each clearing method
 * takes the object's lock itself, and resetForTesting calls the others while already holding it,
 * so the mutex must be one that the same thread can take again.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_CmdTempData.h"

namespace trovix {

// The object is never deleted, so its destructor does not run at exit and code still running then
// can go on using it.
EmvDevice3_ZIOldProtocl_CmdTempData& EmvDevice3_ZIOldProtocl_CmdTempData::sharedInstance() {
    static auto* instance = new EmvDevice3_ZIOldProtocl_CmdTempData();  // lives until the process ends
    return *instance;
}

EmvDevice3_ZIOldProtocl_CmdTempData::EmvDevice3_ZIOldProtocl_CmdTempData() { clearUnifiedDeviceInfo(); }

void EmvDevice3_ZIOldProtocl_CmdTempData::clearCmdTempData() {
    std::lock_guard lock(mutex_);
    clearCommonCmdTempData();
    tlvHexString_.clear();
    getDeviceInfoFlag_isDeviceHere_ = false;
    getDeviceInfoFlag_isGetDeviceInfoWithGetKsn_ = false;
}

// Removes just the two amount keys; other entries of the amount record stay until resetForTesting
// empties it.
void EmvDevice3_ZIOldProtocl_CmdTempData::clearPresetAmountData() {
    std::lock_guard lock(mutex_);
    amountDataDict_.remove(kPresetAmountKey);
    amountDataDict_.remove(kRequestSetAmountByDeviceKey);
    tempTerminalTime_.clear();
}

void EmvDevice3_ZIOldProtocl_CmdTempData::clearBatchDataTempValue() {
    std::lock_guard lock(mutex_);
    totalNumberOfBatch_ = 0;
    currNumOfSentBatch_ = 0;
    currNumOfReceicedBatch_ = 0;
    currKeyOfSentBatch_.clear();
    batchDataDict_.clear();
    batchResponseResultDict_.clear();
}

// Also run by the constructor, so these three entries exist from the start, with -1 as the format
// until one is set.
void EmvDevice3_ZIOldProtocl_CmdTempData::clearUnifiedDeviceInfo() {
    std::lock_guard lock(mutex_);
    setUnifiedDeviceInfo("commandFormat", -1);
    setUnifiedDeviceInfo("productID", "");
    setUnifiedDeviceInfo("productName", "");
}

void EmvDevice3_ZIOldProtocl_CmdTempData::resetForTesting() {
    std::lock_guard lock(mutex_);
    clearCmdTempData();
    clearPresetAmountData();
    clearBatchDataTempValue();
    resetCommonFieldsForTesting();
    clearUnifiedDeviceInfo();
    currReceivedResendByte_ = 0;
    ignoreCmdArray_.clear();
    cardDataDict_.clear();
    checkCardResult_ = kCheckCardResultNoCard;
    tempDeviceInfoResultDict_.clear();
    tempKsnResultDict_.clear();
    amountDataDict_.clear();
    isDeviceRequireLowOutputFreq_ = false;
    isCalledSendOnlineProcessResult_ = false;
    isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck_ = false;
    tempOnlineProcessResult_.clear();
    tempEmvOption_ = 36;
    isUsingNewCommandFormat_ = false;
}

}  // namespace trovix
