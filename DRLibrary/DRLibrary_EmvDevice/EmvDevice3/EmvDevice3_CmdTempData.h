// EmvDevice3_CmdTempData: the single mutable state of the current reader
// protocol: the pending host command (`outCmdDictionary`) and its send budget,
// the command timer record, the blocks of the message being received, the
// reader's device-information cache, the preset amount, the histories of sent
// and received command names, counters and the scratch records of single
// commands. No logic beyond clearing and keyed access.
//
// One process-wide instance (`sharedInstance`), made on first use and never
// replaced. The main thread, the channel's send-and-decode thread and its
// timer thread all read and write it, so every accessor takes the record's
// recursive lock; the protocol controller holds the same lock (`mutex()`)
// around its read-modify-write steps, so those steps are atomic too. Getters
// hand out copies.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_LockedProperty.h"

namespace trovix {

class EmvDevice3_CmdTempData {
public:
    static EmvDevice3_CmdTempData& sharedInstance();
    EmvDevice3_CmdTempData(const EmvDevice3_CmdTempData&) = delete;
    EmvDevice3_CmdTempData& operator=(const EmvDevice3_CmdTempData&) = delete;

    // The lock behind every accessor; hold it across several accessors to
    // make them one step.
    std::recursive_mutex& mutex() const { return mutex_; }

    // numOfApplicationList, totalRemainingSendCount and
    // currCmdBlockNum_OldProtocol to 0, currReceivedCmdName to the empty text.
    void clearCmdTempData();
    // Drops the preset amount and the reader's set-amount request mark.
    void clearPresetAmountData();
    void clearRuvazBatchExApduTempData();
    // The four values of a master-key injection, kept from its first step
    // to its last: the record they replace is wiped first.
    void replaceInjectMasterKeyInputDict(platform::Dictionary values);
    void clearCommandHistory();
    // A new empty device-information cache; isDeviceRequireLowOutputFreq NO.
    void clearCurrDeviceInfoDictionary();
    // Tests only: every property back to its initial value, as in a fresh
    // process (one test binary runs many tests against this one instance).
    void resetForTesting();
    std::optional<platform::Value> getCurrDeviceInfoDictionaryWithKey(const std::string& key) const;
    void setCurrDeviceInfoDictionaryWithKey(const std::string& key, platform::Value data);
    void removeObjectFromCurrDeviceInfoDictionaryWithKey(const std::string& key);

    // Changes the pending-command record in place, under the lock.
    void updateOutCmdDictionary(const std::function<void(platform::Dictionary&)>& change);
    // Reads the pending-command record where it lies, under the lock, and
    // answers what `read` answers: a look-up of a key or two needs no copy
    // of the whole record.
    template <class Read>
    auto readOutCmdDictionary(Read&& read) const {
        std::lock_guard lock(mutex_);
        return read(static_cast<const platform::Dictionary&>(outCmdDictionary_));
    }
    void addCommandHistory_Sent(const std::string& name);
    void addCommandHistory_Received(const std::string& name);

    EMVDEVICE3_PROPERTY(int, callbackType, setCallbackType, -1)
    EMVDEVICE3_PROPERTY(int, numOfApplicationList, setNumOfApplicationList, 0)
    EMVDEVICE3_PROPERTY(int, totalRemainingSendCount, setTotalRemainingSendCount, 0)
    EMVDEVICE3_PROPERTY(int, currCmdBlockNum_OldProtocol, setCurrCmdBlockNum_OldProtocol, 0)
    EMVDEVICE3_PROPERTY(std::string, currReceivedCmdName, setCurrReceivedCmdName, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, timerInfoDict, setTimerInfoDict, {})
    EMVDEVICE3_PROPERTY(bool, isDeviceRequireLowOutputFreq, setIsDeviceRequireLowOutputFreq, false)
    EMVDEVICE3_PROPERTY(int, autoConnectCounter, setAutoConnectCounter, 0)
    EMVDEVICE3_PROPERTY(std::string, setAmountErrorMessage, setSetAmountErrorMessage, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, tempConnectingPeripheral, setTempConnectingPeripheral, {})
    EMVDEVICE3_PROPERTY(bool, isReleasedAudioResource, setIsReleasedAudioResource, false)
    EMVDEVICE3_PROPERTY(int, totalNumberOfBatch, setTotalNumberOfBatch, 0)
    EMVDEVICE3_PROPERTY(int, currNumOfSentBatch, setCurrNumOfSentBatch, 0)
    EMVDEVICE3_PROPERTY(int, currNumOfReceicedBatch, setCurrNumOfReceicedBatch, 0)
    EMVDEVICE3_PROPERTY(platform::Value, currKeyOfSentBatch, setCurrKeyOfSentBatch, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, batchDataDict, setBatchDataDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, batchResponseResultDict, setBatchResponseResultDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, BLEAutoConfigDictionary, setBLEAutoConfigDictionary, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, outCmdDictionary, setOutCmdDictionary, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, allReceivedDataDict, setAllReceivedDataDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, currDeviceInfoDictionary, setCurrDeviceInfoDictionary, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, amountDataDict, setAmountDataDict, {})
    EMVDEVICE3_PROPERTY(platform::Bytes, currCmdChannelPayloadData, setCurrCmdChannelPayloadData, {})
    // The acknowledgement to send next, shared: it is never changed once
    // set, so the send reads it without a copy.
public:
    std::shared_ptr<const platform::Dictionary> currAckDataDictionary() const {
        std::lock_guard lock(mutex_);
        return currAckDataDictionary_;
    }
    void setCurrAckDataDictionary(platform::Dictionary value) {
        auto shared = std::make_shared<const platform::Dictionary>(std::move(value));
        std::lock_guard lock(mutex_);
        currAckDataDictionary_ = std::move(shared);
    }

private:
    std::shared_ptr<const platform::Dictionary> currAckDataDictionary_ = std::make_shared<const platform::Dictionary>();
    EMVDEVICE3_PROPERTY(platform::Array, commandHistoryArray_Sent, setCommandHistoryArray_Sent, {})
    EMVDEVICE3_PROPERTY(platform::Array, commandHistoryArray_Received, setCommandHistoryArray_Received, {})
    EMVDEVICE3_PROPERTY(std::string, currApiCore, setCurrApiCore, {})
    EMVDEVICE3_PROPERTY(int, receivedInvalidCommandCounter, setReceivedInvalidCommandCounter, 0)
    EMVDEVICE3_PROPERTY(int, oneTimeTestingCounter, setOneTimeTestingCounter, 1)
    EMVDEVICE3_PROPERTY(platform::Dictionary, printerCommandDataDict, setPrinterCommandDataDict, {})
    EMVDEVICE3_PROPERTY(platform::Bytes, printerCurrPrintData, setPrinterCurrPrintData, {})
    EMVDEVICE3_PROPERTY(platform::ObjectRef, OTAController, setOTAController, std::make_shared<platform::Object>())
    EMVDEVICE3_PROPERTY(platform::Dictionary, connectBTv4TimerDict, setConnectBTv4TimerDict, {})
    EMVDEVICE3_PROPERTY(platform::Array, emvTransactionLogResultArray, setEmvTransactionLogResultArray, {})
    EMVDEVICE3_PROPERTY(int, continuousNackCounter, setContinuousNackCounter, 0)
    EMVDEVICE3_PROPERTY(platform::Dictionary, oneTimeCallbackDict, setOneTimeCallbackDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, injectMasterKeyInputDict, setInjectMasterKeyInputDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, printModeDict, setPrintModeDict, {})
    EMVDEVICE3_PROPERTY(bool, isEnableBluetoothByAudio, setIsEnableBluetoothByAudio, true)
    EMVDEVICE3_PROPERTY(bool, isStateChangeDebugLogEnabled, setIsStateChangeDebugLogEnabled, false)
    EMVDEVICE3_PROPERTY(bool, isEnableBluetoothByAudio_AutoEnableAudio, setIsEnableBluetoothByAudio_AutoEnableAudio,
                        false)
    EMVDEVICE3_PROPERTY(bool, isWaitingStopNfcDetectionAck, setIsWaitingStopNfcDetectionAck, false)
    EMVDEVICE3_PROPERTY(bool, isWaitingForceDisconnectResult, setIsWaitingForceDisconnectResult, false)
    EMVDEVICE3_PROPERTY(std::string, previousCallbackName, setPreviousCallbackName, {})
    EMVDEVICE3_PROPERTY(platform::Array, tempGetCapkListResultArray, setTempGetCapkListResultArray, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, BTConnectionRecoveryDict, setBTConnectionRecoveryDict, {})
    EMVDEVICE3_PROPERTY(bool, isAllowToTriggerOnBTDisconnected, setIsAllowToTriggerOnBTDisconnected, false)
    // The TLV items of the last contactless detection result: a repeated
    // card-removed result is reported once.
    EMVDEVICE3_PROPERTY(platform::Dictionary, previousNfcDetectCardResult, setPreviousNfcDetectCardResult, {})

private:
    EmvDevice3_CmdTempData() = default;

    mutable std::recursive_mutex mutex_;
};

}  // namespace trovix
