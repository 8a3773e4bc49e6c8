/*
 * Holds the shared record's clearing steps, split by how long the data lives: one command, one
 * preset amount, one reader's version, or everything for tests. Each group can be cleared without
 * disturbing the others.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_CmdTempData.h"

namespace trovix {

EmvDevice3_ZROldProtocl_CmdTempData& EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance() {
    // Never deleted, so no destructor runs at exit while a thread may still use the record.
    static auto* instance = new EmvDevice3_ZROldProtocl_CmdTempData();  // lives until the process ends
    return *instance;
}

void EmvDevice3_ZROldProtocl_CmdTempData::clearCmdTempData() {
    std::lock_guard lock(mutex_);
    clearCommonCmdTempData();
    currCmdBlockNum_OldProtocolForSelectApplication_ = 0;
    cmdPayloadString_.clear();
    setAmountCommandFormatVersion_ = 0;
}

void EmvDevice3_ZROldProtocl_CmdTempData::clearPresetAmountData() {
    std::lock_guard lock(mutex_);
    isRequestSetAmountByDevice_ = false;
    presetAmountCmdData_.clear();
    presetAmountCmdDataWithCurrencyCharacters_.clear();
}

// Resets this one key; other device information stays.
void EmvDevice3_ZROldProtocl_CmdTempData::clearCurrDeviceInfoDictionary() { setUnifiedDeviceInfo("firmwareVersion", "0"); }

void EmvDevice3_ZROldProtocl_CmdTempData::resetForTesting() {
    std::lock_guard lock(mutex_);
    // Both clearing calls lock mutex_ again, which works only because it is recursive.
    clearCmdTempData();
    clearPresetAmountData();
    resetCommonFieldsForTesting();
    currCmdResendByte_ = 0;
    deviceInfo_.clear();
    currSendPrinterSplittedDataIndex_ = 0;
    tempSplittedReceiptDataArray_.clear();
    tempAmountDataDict_.clear();
    isWaitingForCardInSwipeMode_ = false;
    crcErrorCounter_ = 0;
    isReceivedAckAndThisFwRequireAck_ = false;
}

}  // namespace trovix
