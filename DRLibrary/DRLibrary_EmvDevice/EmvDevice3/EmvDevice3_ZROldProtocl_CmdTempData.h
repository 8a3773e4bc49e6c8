// EmvDevice3_ZROldProtocl_CmdTempData: the working state of the ZodeRer0
// legacy controller: the one command in flight, the last received frame,
// the acknowledgement flags, the reply timer record, multi-block replies,
// results awaiting delivery, amounts and the unified device information.
// No logic beyond clearing and keyed access.
//
// One process-wide instance (`sharedInstance`), made on first use and never
// replaced. The caller's thread, both channel threads and the main queue
// read and write it, so every accessor takes the record's one recursive lock
// (`mutex()`), which the controller also holds around its read-modify-write
// steps. Getters hand out copies.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Common.h"

namespace trovix {

class EmvDevice3_ZROldProtocl_CmdTempData : public EmvDevice3_OldProtocl_CmdTempData {
public:
    static EmvDevice3_ZROldProtocl_CmdTempData& sharedInstance();

    // The command in flight, both acknowledgement flags, the resend count,
    // block counters, multi-block text, application list, received name and
    // the set-amount format version.
    void clearCmdTempData();
    // No amount requested by the reader, both preset payloads empty.
    void clearPresetAmountData();
    // "firmwareVersion" "0": no version read yet.
    void clearCurrDeviceInfoDictionary();
    // Tests only: every field as a fresh process has it.
    void resetForTesting();

    EMVDEVICE3_PROPERTY(int, currCmdResendByte, setCurrCmdResendByte, 0)
    EMVDEVICE3_PROPERTY(int, currCmdBlockNum_OldProtocolForSelectApplication,
                            setCurrCmdBlockNum_OldProtocolForSelectApplication, 0)
    EMVDEVICE3_PROPERTY(std::string, cmdPayloadString, setCmdPayloadString, "")
    EMVDEVICE3_PROPERTY(platform::Dictionary, deviceInfo, setDeviceInfo, {})
    EMVDEVICE3_PROPERTY(int, currSendPrinterSplittedDataIndex, setCurrSendPrinterSplittedDataIndex, 0)
    EMVDEVICE3_PROPERTY(platform::Array, tempSplittedReceiptDataArray, setTempSplittedReceiptDataArray, {})
    EMVDEVICE3_PROPERTY(platform::Bytes, presetAmountCmdData, setPresetAmountCmdData, {})
    EMVDEVICE3_PROPERTY(platform::Bytes, presetAmountCmdDataWithCurrencyCharacters,
                            setPresetAmountCmdDataWithCurrencyCharacters, {})
    EMVDEVICE3_PROPERTY(bool, isRequestSetAmountByDevice, setIsRequestSetAmountByDevice, false)
    EMVDEVICE3_PROPERTY(int, setAmountCommandFormatVersion, setSetAmountCommandFormatVersion, 0)
    EMVDEVICE3_PROPERTY(platform::Dictionary, tempAmountDataDict, setTempAmountDataDict, {})
    EMVDEVICE3_PROPERTY(bool, isWaitingForCardInSwipeMode, setIsWaitingForCardInSwipeMode, false)
    EMVDEVICE3_PROPERTY(int, crcErrorCounter, setCrcErrorCounter, 0)
    // YES once the reader acknowledged a command: its firmware acknowledges.
    EMVDEVICE3_PROPERTY(bool, isReceivedAckAndThisFwRequireAck, setIsReceivedAckAndThisFwRequireAck, false)

private:
    EmvDevice3_ZROldProtocl_CmdTempData() = default;
};

}  // namespace trovix
