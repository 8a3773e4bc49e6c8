// EmvDevice3_ZIOldProtocl_CmdTempData: the working state of the ZodIdiza0
// legacy controller: the one command in flight, the last received frame,
// the acknowledgement flags, the reply timer record, multi-block replies,
// results awaiting delivery, amounts, batch exchanges and the unified device
// information. No logic beyond clearing and keyed access.
//
// One process-wide instance (`sharedInstance`), made on first use and never
// replaced. The caller's thread, both channel threads and the main queue
// read and write it, so every accessor takes the record's one recursive lock
// (`mutex()`), which the controller also holds around its read-modify-write
// steps. Getters hand out copies.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Common.h"

namespace trovix {

class EmvDevice3_ZIOldProtocl_CmdTempData : public EmvDevice3_OldProtocl_CmdTempData {
public:
    static constexpr const char* kPresetAmountKey = "kEmvDevice3_AmountDataDict_PresetAmountDict";
    static constexpr const char* kRequestSetAmountByDeviceKey = "kEmvDevice3_AmountDataDict_isRequestSetAmountByDevice";
    // The check-card result of a reader's status 0.
    static constexpr int kCheckCardResultNoCard = 38;

    static EmvDevice3_ZIOldProtocl_CmdTempData& sharedInstance();

    // The command in flight, both acknowledgement flags, the resend count,
    // block counters, multi-block text, application list, received name and
    // the two device-information request flags.
    void clearCmdTempData();
    // Both amount keys of `amountDataDict`, and the terminal time.
    void clearPresetAmountData();
    void clearBatchDataTempValue();
    // "commandFormat" -1, "productID" and "productName" empty.
    void clearUnifiedDeviceInfo();
    // Tests only: every field as a fresh process has it.
    void resetForTesting();

    EMVDEVICE3_PROPERTY(int, currReceivedResendByte, setCurrReceivedResendByte, 0)
    EMVDEVICE3_PROPERTY(std::string, tlvHexString, setTlvHexString, "")
    EMVDEVICE3_PROPERTY(platform::Array, ignoreCmdArray, setIgnoreCmdArray, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, cardDataDict, setCardDataDict, {})
    EMVDEVICE3_PROPERTY(int, checkCardResult, setCheckCardResult, kCheckCardResultNoCard)
    EMVDEVICE3_PROPERTY(platform::Dictionary, tempDeviceInfoResultDict, setTempDeviceInfoResultDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, tempKsnResultDict, setTempKsnResultDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, amountDataDict, setAmountDataDict, {})
    EMVDEVICE3_PROPERTY(std::string, tempTerminalTime, setTempTerminalTime, "")
    EMVDEVICE3_PROPERTY(bool, getDeviceInfoFlag_isDeviceHere, setGetDeviceInfoFlag_isDeviceHere, false)
    EMVDEVICE3_PROPERTY(bool, getDeviceInfoFlag_isGetDeviceInfoWithGetKsn,
                            setGetDeviceInfoFlag_isGetDeviceInfoWithGetKsn, false)
    EMVDEVICE3_PROPERTY(bool, isDeviceRequireLowOutputFreq, setIsDeviceRequireLowOutputFreq, false)
    EMVDEVICE3_PROPERTY(bool, isCalledSendOnlineProcessResult, setIsCalledSendOnlineProcessResult, false)
    EMVDEVICE3_PROPERTY(bool, isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck,
                            setIsNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck, false)
    EMVDEVICE3_PROPERTY(std::string, tempOnlineProcessResult, setTempOnlineProcessResult, "")
    EMVDEVICE3_PROPERTY(int, tempEmvOption, setTempEmvOption, 36)
    // Always NO: the commands go in the old form.
    EMVDEVICE3_PROPERTY(bool, isUsingNewCommandFormat, setIsUsingNewCommandFormat, false)
    EMVDEVICE3_PROPERTY(int, totalNumberOfBatch, setTotalNumberOfBatch, 0)
    EMVDEVICE3_PROPERTY(int, currNumOfSentBatch, setCurrNumOfSentBatch, 0)
    EMVDEVICE3_PROPERTY(int, currNumOfReceicedBatch, setCurrNumOfReceicedBatch, 0)
    EMVDEVICE3_PROPERTY(std::string, currKeyOfSentBatch, setCurrKeyOfSentBatch, "")
    EMVDEVICE3_PROPERTY(platform::Dictionary, batchDataDict, setBatchDataDict, {})
    EMVDEVICE3_PROPERTY(platform::Dictionary, batchResponseResultDict, setBatchResponseResultDict, {})

private:
    EmvDevice3_ZIOldProtocl_CmdTempData();
};

}  // namespace trovix
