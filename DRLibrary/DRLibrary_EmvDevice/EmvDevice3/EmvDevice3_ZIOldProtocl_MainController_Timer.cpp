// EmvDevice3_ZIOldProtocl_MainController: the reply timer of the command in
// flight on the channel's timer thread: resends while the table allows, with
// the audio restarted during long runs, then the command's timeout outcome.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;
using Common = EmvDevice3_OldProtocl_Common;

// The columns are the command names, the base wait, whether the signal's playing time is added,
// the resend count and the resend count for a presence probe. The row without names matches every
// command, so it must stay last; a row placed after it would never be used.
const std::vector<C::TimeoutRow>& C::commandTimeoutTable() {
    static const std::vector<TimeoutRow> rows{
        {{"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08", "kCmdSet_StartEMV_0x86"}, 1.0, true, 6, 2},
        {{"kCmdSet_StartEmvWithOtherData_0x87"}, 1.0, true, 6, std::nullopt},
        {{"kCmdSet_getEmvCardData_0x2C"}, 0.8, false, 6, std::nullopt},
        {{"kCmdSet_getKsn_0x2A"}, 0.4, true, 2, std::nullopt},
        {{"kCmdSet_encryptData_0x42"}, 1.6, true, 6, std::nullopt},
        {{}, 0.9, true, 6, std::nullopt},
    };
    return rows;
}

const C::TimeoutRow& C::timeoutRowFor(const std::string& cmdName) {
    const auto& rows = commandTimeoutTable();
    for (const TimeoutRow& row : rows)
        if (row.names.empty() || std::find(row.names.begin(), row.names.end(), cmdName) != row.names.end()) return row;
    return rows.back();
}

void C::handleWaitingForResultCmd() {
    std::unique_lock lock(data().mutex());
    // The frame just played was an acknowledgement.
    if (data().isJustSendAck()) {
        // The flag serves for one frame: it is cleared here so that the next frame played is
        // judged afresh.
        data().setIsJustSendAck(false);
        return;
    }
    if (data().resentCmdCount() >= 1) return;  // a resend: the running timer goes on
    const TimeoutRow& row = timeoutRowFor(data().currCmdName());
    // A presence probe gives up sooner: kCmdSet_GetDeviceInfo_0x08 gets 2 resends instead of 6.
    // With a signal time of 0.5 it waits 1.0 + 0.5 = 1.5, whereas kCmdSet_getEmvCardData_0x2C
    // waits a flat 0.8.
    const int resends = row.probeResends && data().getDeviceInfoFlag_isDeviceHere() ? *row.probeResends : row.resends;
    const double wait = row.seconds + (row.plusSignalTime ? channel()->getSignalPlayingTime() : 0.0);
    // Wait and resend count are settled by now, so the timer and the state change run without the
    // record's lock.
    lock.unlock();
    armReplyTimer(wait, resends);
    updateControllerState("handleWaitingForResultCmd", EmvDevice3_MainController::kState_WaitingForResponse);
}

const std::vector<const char*>& C::timerCancelledTasks() {
    // The first two are the names posted by the delayed send steps, so a rename there has to be
    // made here too.
    static const std::vector<const char*> names{"GenerateCommandUsingTempDataWithDelay",
                                                "GenerateCommandUsingTempDataWithDelay_isResend",
                                                "sendOnlineProcessResultAgain"};
    return names;
}

void C::willResend(int resentCount, int maxResendCount) {
    // With 6 resends the audio restarts once, at count 4. With 2 the equality would hold at count
    // 0, which the first condition rules out, so short runs go without a restart.
    if (resentCount > 0 && resentCount == maxResendCount - 2) restartAudioAfterTimeout();
}

void C::willTimeOut() { restartAudioAfterTimeout(); }

void C::restartAudioAfterTimeout() {
    // The started state is reset before the start is handed to the timer thread, so the start
    // follows the reset.
    channel()->forceResetIsStartedAudioPlayerAndRecorder();
    channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "startCH3_GenericChannelController");
}

void C::startCH3_GenericChannelController() { channel()->startCH3_GenericChannelController(); }

void C::handleTimeout() {
    // Tested first because a probe ends with an answer of false to the delegate and must not reach
    // the error below. Clearing the flag also gives the next command its normal resend count.
    if (data().getDeviceInfoFlag_isDeviceHere()) {
        // The presence probe went unanswered: no reader, no error.
        data().setGetDeviceInfoFlag_isDeviceHere(false);
        updateControllerState("handleTimeout", EmvDevice3_MainController::kState_Idle);
        postToDelegate(Op::onZodIdiza0DeviceHere_, [](Delegate& d) { d.onZodIdiza0DeviceHere(false); });
        return;
    }
    // Copied before the reset, so the choice below does not depend on what the reset leaves in the
    // record.
    const std::string name = data().currCmdName();
    ResetTimerAndResetTempData();
    // An unanswered cancel is reported as a failed cancel, not as a communication error, and the
    // preset amounts are dropped with it.
    if (name == "kCmdSet_CancelCheckCard_0x7E") {
        data().clearPresetAmountData();
        postToDelegate(Op::onZodIdiza0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodIdiza0ReturnCancelCheckCardResult(false); });
        return;
    }
    postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond");
}

}  // namespace trovix
