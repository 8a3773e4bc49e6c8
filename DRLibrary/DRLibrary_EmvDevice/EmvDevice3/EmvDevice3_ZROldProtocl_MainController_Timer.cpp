// EmvDevice3_ZROldProtocl_MainController: the reply timer of the command in
// flight on the channel's timer thread: resends while the table allows, then
// the command's timeout outcome.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::Dictionary;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;
using Common = EmvDevice3_OldProtocl_Common;

namespace {
// Decides how long a sent command may wait for its reply and what is reported when none comes.
// handleWaitingForResultCmd, called by GenerateCommand_ZR0 before sending, looks up the command's
// row, starts the timer with its wait and resend allowance, and sets the controller state.
// handleTimeout clears the timer and stored data, then turns the command name into a delegate
// answer, an error or a disconnect. Both rely on the current name in data().
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;
constexpr int kPrinting = EmvDevice3_MainController::kState_Printing;
}  // namespace

// The columns are names, seconds, whether signal playing time is added, resends, controller state
// and no-timer. A command needing its own timing must get a row above the last one, whose empty
// name list matches everything.
const std::vector<C::TimeoutRow>& C::commandTimeoutTable() {
    // Tested top-down on the exact name: the update and session-key commands
    // sharing ID 0x90 with key injection fall to the last row.
    static const std::vector<TimeoutRow> rows{
        {{"kCmdSet_ForceDisconnectBT_0x60"}, 0, false, 0, std::nullopt, true},
        {{"kCmdSet_PowerOff_0x34"}, 1.0, true, 3, kIdle, false},
        {{"kCmdSet_KeyInjection_0x90"}, 2.0, false, 5, kWaiting, false},
        {{"kCmdSet_encryptData_0x42"}, 2.0, false, 5, kWaiting, false},
        {{"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartSwipe_0xFA", "kCmdSet_StartEMV_0x86", "kCmdSet_SetAmount_0x04",
          "kCmdSet_GetDeviceInfo_0x08"},
         1.0, false, 8, kWaiting, false},
        {{"kCmdSet_PrintCommand_0x5E"}, 3.5, false, 2, kPrinting, false},
        {{"kCmdSet_StartPrintingMode_0x52"}, 1.0, true, 7, kPrinting, false},
        {{}, 1.0, true, 7, kWaiting, false},
    };
    // The static table is built once and never changed, so references to its rows stay valid after
    // the data lock is released.
    return rows;
}

const C::TimeoutRow& C::timeoutRowFor(const std::string& cmdName) {
    const auto& rows = commandTimeoutTable();
    for (const TimeoutRow& row : rows)
        if (row.names.empty() || std::find(row.names.begin(), row.names.end(), cmdName) != row.names.end()) return row;
    // Not reached while the last row has no names; it keeps a result defined if that row is ever
    // given some.
    return rows.back();
}

void C::handleWaitingForResultCmd() {
    std::unique_lock lock(data().mutex());
    const std::string name = data().currCmdName();
    const TimeoutRow& row = timeoutRowFor(name);
    // kCmdSet_ForceDisconnectBT_0x60 leaves here, with no timer, no state change and the
    // acknowledgement flag untouched.
    if (row.noTimer) return;
    // Every command send arms its timer, also one that went out right after
    // a queued acknowledgement: the flag only marks the acknowledgement.
    data().setIsJustSendAck(false);
    if (data().resentCmdCount() >= 1) return;  // a resend: the running timer goes on
    // With a signal playing time of 0.5 s, kCmdSet_PowerOff_0x34 waits 1.0 + 0.5 = 1.5 s, while
    // kCmdSet_PrintCommand_0x5E waits 3.5 s whatever the signal.
    const double wait = row.seconds + (row.plusSignalTime ? channel()->getSignalPlayingTime() : 0.0);
    // Released first so that starting the timer and changing the state do not happen while the
    // command data is locked.
    lock.unlock();
    armReplyTimer(wait, row.resends);
    // Tests whether the row has a state, not the state's value, so a state numbered 0 would still
    // be applied.
    if (row.state) updateControllerState("handleWaitingForResultCmd", *row.state);
}

const std::vector<const char*>& C::timerCancelledTasks() {
    static const std::vector<const char*> names{"performSelector_GenerateCommand_ZR0",
                                                "performSelector_GenerateCommand_ZR0_isResend"};
    return names;
}

void C::handleTimeout() {
    // Copied before the reset because the branches below still need it. The reset runs even for an
    // empty name, which then ends without a report.
    const std::string name = data().currCmdName();
    ResetTimerAndResetTempData();
    if (name.empty()) return;
    if (name == "kCmdSet_PowerOff_0x34") {
        // A silent reader is not an error after power-off: BTv4 drops the link, and other modes
        // report nothing.
        if (EmvDevice3_CommModeController::sharedController().isBTv4Mode()) channel()->disconnectBT4_CH();
    } else if (name == "kCmdSet_CancelCheckCard_0x7E") {
        // An unanswered cancel is reported as failed through its own callback, not as a
        // communication error. The phone number and input amount branches do likewise.
        postToDelegate(Op::onZodeRer0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodeRer0ReturnCancelCheckCardResult(false); });
    } else if (name == "kCmdSet_CancelGetPhoneNumber_0x74") {
        postToDelegate(Op::onZodeRer0ReturnPhoneNumber_phoneNumber_, [](Delegate& d) {
            d.onZodeRer0ReturnPhoneNumber(EmvDevice3_GlobalEnum_PhoneEntryResult_Status3, std::string());
        });
    } else if (name == "kCmdSet_PrintCommand_0x5E") {
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - PrinterNoRespond");
    } else if (name == "kCmdSet_EnableInputAmount_0x5C") {
        // Enabling and disabling share 0x5C in their names, so the full name is what selects the
        // right callback.
        postToDelegate(Op::onZodeRer0ReturnEnableInputAmountResult_,
                       [](Delegate& d) { d.onZodeRer0ReturnEnableInputAmountResult(false); });
    } else if (name == "kCmdSet_DisableInputAmount_0x5C") {
        postToDelegate(Op::onZodeRer0ReturnDisableInputAmountResult_,
                       [](Delegate& d) { d.onZodeRer0ReturnDisableInputAmountResult(false); });
    } else if (name == "kCmdSet_EnteringPin_0x0A") {
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - Do not receive PIN result.");
    } else {
        // Commands without a branch of their own end here. The error type equals that of the
        // printer and PIN cases, so only the text tells them apart.
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond");
    }
}

}  // namespace trovix
