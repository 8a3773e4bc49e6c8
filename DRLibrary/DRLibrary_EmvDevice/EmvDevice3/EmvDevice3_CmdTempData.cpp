/*
 * Resets and edits the one shared record of protocol state. The methods that touch the record take
 * its recursive lock, so a thread already holding mutex() can call them without deadlock and join
 * several into one step. The clears are partial: each resets one group of related fields and
 * leaves the rest alone, while resetForTesting goes through the whole property list.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"

namespace trovix {

using platform::Dictionary;
using platform::Value;

// The static is initialised once even when several threads arrive together. It is a pointer that
// is not deleted, so no destructor runs at exit under a channel or timer thread still using the
// record.
EmvDevice3_CmdTempData& EmvDevice3_CmdTempData::sharedInstance() {
    static EmvDevice3_CmdTempData* instance = new EmvDevice3_CmdTempData();  // lives until the process ends
    return *instance;
}

void EmvDevice3_CmdTempData::clearCmdTempData() {
    std::lock_guard lock(mutex_);
    numOfApplicationList_ = 0;
    totalRemainingSendCount_ = 0;
    currCmdBlockNum_OldProtocol_ = 0;
    currReceivedCmdName_.clear();
}

// Removes two keys instead of emptying the dictionary, so other amount data stays.
void EmvDevice3_CmdTempData::clearPresetAmountData() {
    std::lock_guard lock(mutex_);
    amountDataDict_.remove("kEmvDevice3_AmountDataDict_PresetAmountDict");
    amountDataDict_.remove("kEmvDevice3_AmountDataDict_isRequestSetAmountByDevice");
}

void EmvDevice3_CmdTempData::clearRuvazBatchExApduTempData() {
    std::lock_guard lock(mutex_);
    totalNumberOfBatch_ = 0;
    currNumOfSentBatch_ = 0;
    currNumOfReceicedBatch_ = 0;
    // The key becomes the number 0 here, while a fresh process starts with a default Value; code
    // that tests the key must expect both.
    currKeyOfSentBatch_ = Value(0);
    batchDataDict_.clear();
    batchResponseResultDict_.clear();
}

void EmvDevice3_CmdTempData::replaceInjectMasterKeyInputDict(Dictionary values) {
    std::lock_guard lock(mutex_);
    // Overwrite the old key values before the assignment, which alone would release their storage
    // with the contents still in it. Passing an empty dictionary therefore drops the keys.
    EmvDevice3_InjectMasterKeyUtility::wipe(injectMasterKeyInputDict_);
    injectMasterKeyInputDict_ = std::move(values);
}

void EmvDevice3_CmdTempData::clearCommandHistory() {
    std::lock_guard lock(mutex_);
    commandHistoryArray_Sent_.clear();
    commandHistoryArray_Received_.clear();
}

// Cache and flag change under one lock, so no other thread sees the old flag beside an emptied
// cache.
void EmvDevice3_CmdTempData::clearCurrDeviceInfoDictionary() {
    std::lock_guard lock(mutex_);
    currDeviceInfoDictionary_ = Dictionary{};
    isDeviceRequireLowOutputFreq_ = false;
}

void EmvDevice3_CmdTempData::resetForTesting() {
    // The initial values of the header's property list, in its order: a
    // property added there gets its line here.
    std::lock_guard lock(mutex_);
    callbackType_ = -1;
    numOfApplicationList_ = 0;
    totalRemainingSendCount_ = 0;
    currCmdBlockNum_OldProtocol_ = 0;
    currReceivedCmdName_ = std::string{};
    timerInfoDict_ = platform::Dictionary{};
    isDeviceRequireLowOutputFreq_ = false;
    autoConnectCounter_ = 0;
    setAmountErrorMessage_ = std::string{};
    tempConnectingPeripheral_ = platform::Dictionary{};
    isReleasedAudioResource_ = false;
    totalNumberOfBatch_ = 0;
    currNumOfSentBatch_ = 0;
    currNumOfReceicedBatch_ = 0;
    currKeyOfSentBatch_ = platform::Value{};
    batchDataDict_ = platform::Dictionary{};
    batchResponseResultDict_ = platform::Dictionary{};
    BLEAutoConfigDictionary_ = platform::Dictionary{};
    outCmdDictionary_ = platform::Dictionary{};
    allReceivedDataDict_ = platform::Dictionary{};
    currDeviceInfoDictionary_ = platform::Dictionary{};
    amountDataDict_ = platform::Dictionary{};
    currCmdChannelPayloadData_ = platform::Bytes{};
    // An empty record, not null, so a reader of currAckDataDictionary() can dereference it
    // unchecked. A send still holding the former pointer keeps that record alive.
    currAckDataDictionary_ = std::make_shared<const platform::Dictionary>();
    commandHistoryArray_Sent_ = platform::Array{};
    commandHistoryArray_Received_ = platform::Array{};
    currApiCore_ = std::string{};
    receivedInvalidCommandCounter_ = 0;
    // Starts at 1, unlike the other counters, which start at 0.
    oneTimeTestingCounter_ = 1;
    printerCommandDataDict_ = platform::Dictionary{};
    printerCurrPrintData_ = platform::Bytes{};
    OTAController_ = std::make_shared<platform::Object>();
    connectBTv4TimerDict_ = platform::Dictionary{};
    emvTransactionLogResultArray_ = platform::Array{};
    continuousNackCounter_ = 0;
    oneTimeCallbackDict_ = platform::Dictionary{};
    injectMasterKeyInputDict_ = platform::Dictionary{};
    printModeDict_ = platform::Dictionary{};
    // The one flag whose initial value is true.
    isEnableBluetoothByAudio_ = true;
    isStateChangeDebugLogEnabled_ = false;
    isEnableBluetoothByAudio_AutoEnableAudio_ = false;
    isWaitingStopNfcDetectionAck_ = false;
    isWaitingForceDisconnectResult_ = false;
    previousCallbackName_ = std::string{};
    tempGetCapkListResultArray_ = platform::Array{};
    BTConnectionRecoveryDict_ = platform::Dictionary{};
    isAllowToTriggerOnBTDisconnected_ = false;
    previousNfcDetectCardResult_ = platform::Dictionary{};
}

// A missing key and a key holding null both give nullopt. The pointer leads into the dictionary,
// so the value is copied out before the lock goes; afterwards another thread could change or
// remove it.
std::optional<Value> EmvDevice3_CmdTempData::getCurrDeviceInfoDictionaryWithKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Value* v = currDeviceInfoDictionary_.get(key);
    if (!v || v->isNull()) return std::nullopt;
    return *v;
}

void EmvDevice3_CmdTempData::setCurrDeviceInfoDictionaryWithKey(const std::string& key, Value data) {
    std::lock_guard lock(mutex_);
    currDeviceInfoDictionary_.set(key, std::move(data));
}

void EmvDevice3_CmdTempData::removeObjectFromCurrDeviceInfoDictionaryWithKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    currDeviceInfoDictionary_.remove(key);
}

// The callback runs with the lock held: it may use other accessors on the same thread, but other
// threads wait until it returns. It must not be empty, since calling an empty std::function
// throws, and it must not keep the reference.
void EmvDevice3_CmdTempData::updateOutCmdDictionary(const std::function<void(Dictionary&)>& change) {
    std::lock_guard lock(mutex_);
    change(outCmdDictionary_);
}

// Names are kept in call order, repeats included, with no length limit; the list grows until it is
// cleared or replaced.
void EmvDevice3_CmdTempData::addCommandHistory_Sent(const std::string& name) {
    std::lock_guard lock(mutex_);
    commandHistoryArray_Sent_.emplace_back(name);
}

void EmvDevice3_CmdTempData::addCommandHistory_Received(const std::string& name) {
    std::lock_guard lock(mutex_);
    commandHistoryArray_Received_.emplace_back(name);
}

}  // namespace trovix
