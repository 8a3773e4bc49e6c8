// EmvDevice3_ZIOldProtocl_MainController: where the receive path hands each
// reply to its result decoder (one table, name to decoder, in the order of
// the dispatch), and the perform of the delayed dispatchers by delay code.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Crypto/SecureWipe.h"
#include "Platform/Dispatch/Scheduler.h"

namespace trovix {

using C = EmvDevice3_ZIOldProtocl_MainController;

// Built once, on the first call, and then shared by every later one. decodeResult scans it from
// the top and stops at the first equal name, so a second row with the same name would never be
// reached. Several names share one decoder, such as decodeEmvData or decodeCapkBlocks; the
// received name is passed along with the payload, so a shared decoder can still tell its replies
// apart.
const std::vector<std::pair<std::string, C::Decoder>>& C::resultDecoders() {
    static const std::vector<std::pair<std::string, Decoder>> decoders{
        {"kCmdSet_CheckCardStatus_0x7B", &C::decodeCheckCardResult},
        {"kCmdSet_SelectApplicationList_0x07", &C::decodeApplicationList},
        {"kCmdSet_encryptData_0x43", &C::decodeEncryptData},
        {"kCmdSet_RequestAdvice_0x1B", &C::decodeEmvData},
        {"kCmdSet_ReversalData_0x19", &C::decodeEmvData},
        {"kCmdSet_BatchDataCapture_0x15", &C::decodeEmvData},
        {"kCmdSet_TransactionLog_0x17", &C::decodeEmvData},
        {"kCmdSet_onRequestOnlineProcess_0x0F", &C::decodeEmvData},
        {"kCmdSet_onRequestAuthorisation_0x95", &C::decodeEmvData},
        {"kCmdSet_onRequestFinancialTransaction_0x97", &C::decodeEmvData},
        {"kCmdSet_onReturnFinancialConfirmationMessage_0x93", &C::decodeEmvData},
        {"kCmdSet_onReturnFailureMessage_0x4D", &C::decodeEmvData},
        {"kCmdSet_getEmvCardData_0x2D", &C::decodeCardData},
        {"kCmdSet_APDU_Receive_0x79", &C::decodeApdu},
        {"kCmdSet_Referral_0x1D", &C::decodeReferral},
        {"kCmdSet_encryptPin_0x41", &C::decodeEncryptPin},
        {"kCmdSet_VerifyID_0x45", &C::decodeAppRequest},
        {"kCmdSet_EnteringPin_0x0B", &C::decodeAppRequest},
        {"kCmdSet_TerminalTime_0x81", &C::decodeAppRequest},
        {"kCmdSet_RequestCheckOnlineConnectivity_0x0D", &C::decodeAppRequest},
        {"kCmdSet_DisplayMessage_0x21", &C::decodeDisplay},
        {"kCmdSet_ClearDisplayMessage_23", &C::decodeDisplay},
        {"kCmdSet_OutputEmvDevice3_GlobalEnum_TransactionResult_0x11", &C::decodeTransactionResult},
        {"kCmdSet_GetDeviceInfo_0x09", &C::decodeDeviceInfo},
        {"kCmdSet_SetAmount_0x05", &C::decodeSetAmountRequest},
        {"kCmdSet_FinalConfirm_0x25", &C::decodeAppRequest},
        {"kCmdSet_PowerOffIcc_0x29", &C::decodePowerOffIcc},
        {"kCmdSet_PowerOnIcc_0x27", &C::decodePowerOnIcc},
        {"kCmdSet_ReadTerminalSetting_0x49", &C::decodeTerminalSetting},
        {"kCmdSet_UpdateTerminalSetting_0x47", &C::decodeTerminalSetting},
        {"kCmdSet_getKsn_0x2B", &C::decodeKsn},
        {"kCmdSet_ExchangeApdu_0x77", &C::decodeRuvazExchange},
        {"kCmdSet_CAPK_getCAPKList_0x61", &C::decodeCapkBlocks},
        {"kCmdSet_CAPK_getCAPKDetail_0x65", &C::decodeCapkBlocks},
        {"kCmdSet_CAPK_getEmvReportList_0x6B", &C::decodeCapkBlocks},
        {"kCmdSet_CAPK_getEmvReport_0x6D", &C::decodeCapkBlocks},
        {"kCmdSet_CAPK_findCAPKLocation_0x67", &C::decodeCapkLocation},
        {"kCmdSet_CAPK_updateCAPK_0x69", &C::decodeUpdateCapk},
    };
    return decoders;
}

// Runs exactly one decoder for a known name, on the calling thread, and hands it the name, the
// payload and the reply text unchanged. The observer, when one is set, sees the reply before the
// decoder does, and also sees names that have no row in the table.
void C::decodeResult(const std::string& receivedName, const Payload& payload, const std::string& replyText) {
    ResultObserver observer;
    {
        // Only the copy is made under the lock; the observer itself is called after the lock is
        // released, so its code can set another observer without meeting a held mutex.
        std::lock_guard lock(mutex_);
        observer = resultObserver_;
    }
    // An empty reply text is replaced by the payload's hex text at index 0, and by an empty string
    // if there is no value there.
    if (observer) observer(receivedName, replyText.empty() ? payload.hexAt(0).value_or("") : replyText);
    for (const auto& [name, decoder] : resultDecoders())
        if (name == receivedName) {
            (this->*decoder)(receivedName, payload, replyText);
            return;
        }
    // Reached only when no row matched, since a match returns from inside the loop.
    resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError: ERCD_ELS");
}

void C::setResultObserverForTesting(ResultObserver observer) {
    std::lock_guard lock(mutex_);
    resultObserver_ = std::move(observer);
}

// Cancelling before posting means that repeated calls leave one pending run of a dispatcher on
// this queue, and that its delay starts again from the latest call. Only the current queue is
// searched, so the same dispatcher waiting on another queue stays there. Without a current queue
// the cancel step is skipped.
void C::performDispatcher(const char* dispatcher, int delayCode) {
    if (auto queue = platform::Scheduler::current()->currentQueue()) queue->cancelDelayedTask(this, dispatcher);
    postAfterOnCurrentQueue(delayFor(delayCode), dispatcher);
}

// Clears the payload only: the command ID and name stay in the record. One lock spans the read and
// both writes, so no other holder of it can store a new payload in between and have it erased.
void C::wipeCommandData() {
    std::lock_guard lock(data().mutex());
    platform::Bytes copy = data().currCmdData();
    const std::size_t size = copy.size();
    // The getter's result is a second set of the same bytes, so it is wiped here as well and not
    // just released. Its size was noted beforehand for the zero fill.
    platform::secureWipe(copy);
    // Assigning zeros of the same size overwrites the record's own buffer.
    data().setCurrCmdData(platform::Bytes(size, 0));
    // Leaves the payload empty, so a later reader finds no data instead of a run of zeros.
    data().setCurrCmdData({});
}

}  // namespace trovix
