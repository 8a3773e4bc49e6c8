// EmvDevice3_MainController: per-command reply timeouts and resends. The
// timer runs on the channel's timer thread: each expiry resends the pending
// command (or sends a channel NACK while a multi-block answer is awaited)
// until the sends run out, then hands over to the final timeout handling.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "Platform/App/DeviceInfo.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;

namespace {

// Keeps one reply timer in the shared data() record: start time, period and what an expiry sends.
// A command's period and send count come from the table, startNewTimer stores them and queues the
// start on the timer thread, and a check there re-arms itself or ends the wait. The record
// decides, not the queued task: once it is emptied, a check still queued does nothing. Methods
// lock data().mutex() while their caller may already hold it, so the mutex has to be recursive.
// The Bluetooth recovery record at the end is changed under the same mutex.
constexpr const char* kStartTimeKey = "TimerDict_TimerStartTime";  // scheduler time, nanoseconds
constexpr const char* kMaxResendCountKey = "TimerDict_maxResendCount";
constexpr const char* kMaxSecondToWaitKey = "TimerDict_maxSecondToWait";
constexpr const char* kSendNackKey = "isSendNackAfterTimeout";

// Reads the scheduler's clock, so the stored start time and the later elapsed time are measured on
// one clock.
std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               platform::Scheduler::current()->now().time_since_epoch())
        .count();
}

// An absent flag counts as not requesting, so an Init outside USB then falls to the audio or the
// non-audio row.
bool requestingSession(const C& c) {
    return c.getInit0x50Or0x5001Flag("kEmvDevice3_init0x51_isRequestingSessionToken", "timeout").value_or(false);
}
// Takes the controller only to fit the table's condition signature; the mode comes from the shared
// comm mode controller.
bool usb(const C&) { return EmvDevice3_CommModeController::sharedController().isUsbMode(); }

// Wraps a fixed value as a function, so that constant rows and rows computed at lookup time share
// one type.
std::function<double(const C&)> seconds(double s) {
    return [s](const C&) { return s; };
}
std::function<std::optional<int>(const C&)> sends(int n) {
    return [n](const C&) { return std::optional<int>(n); };
}

}  // namespace

// Rows are applied from top to bottom and a later match overrides an earlier one, so general rows
// must stay above special ones. Example: an Init over USB gets 1.0 s and 10 sends from its own
// row, but while "isDeviceHere" is pending the later row turns that into 0.2 s and 10 or 12 sends.
const std::vector<C::TimeoutRow>& C::commandTimeoutTable() {
    static const std::vector<TimeoutRow> table{
        {{}, nullptr, seconds(kDefaultTimeoutSeconds), [](const C&) { return std::optional<int>(); }},
        {{"HostCmd_HostRequestEnableBluetooth_0x8032"}, nullptr, seconds(1.0), sends(12)},
        {{"HostCmd_ForceDisconnectBT_0x802A"}, nullptr, seconds(0.3), sends(2)},
        {{"kCmdSet_BluetoothStartUp_0x55"}, nullptr, seconds(1.0), sends(8)},
        {{"HostCmd_Init_0x50"}, usb, seconds(1.0), sends(10)},
        {{"HostCmd_Init_0x50"}, [](const C& c) { return !usb(c) && requestingSession(c); }, seconds(2.0), sends(5)},
        {{"HostCmd_Init_0x50"},
         [](const C& c) { return !usb(c) && !requestingSession(c) && c.isAudioMode(); },
         seconds(1.0),
         sends(7)},
        {{"HostCmd_Init_0x50"},
         [](const C& c) { return !usb(c) && !requestingSession(c) && !c.isAudioMode(); },
         seconds(2.0),
         sends(4)},
        {{"HostCmd_StartEmv_0x8200"}, nullptr, seconds(3.0), sends(3)},
        {{"HostCmd_UpdateWiFiSetting_0x8272", "HostCmd_UpdateGprsSetting_0x8272",
          "HostCmd_UpdateTerminalSetting_SingleTag_0x8272", "HostCmd_UpdateTerminalSettings_MultipleTags_0x8272"},
         nullptr,
         seconds(10.0),
         sends(6)},
        {{"HostCmd_UpdateAID_0x8272"}, nullptr, seconds(180.0), sends(1)},
        {{"HostCmd_CAPK_getCAPKList_0x8280", "HostCmd_CAPK_getCAPKDetail_0x8282", "HostCmd_CAPK_findCAPKLocation_0x8284",
          "HostCmd_CAPK_updateCAPK_0x8286", "HostCmd_CAPK_getEmvReportList_0x8288", "HostCmd_CAPK_getEmvReport_0x828A",
          "HostCmd_KeyExchange_0x8034", "HostCmd_InjectSessionKey_0x8306", "HostCmd_InjectSessionKeyWithThreeEncKey_0x8046",
          "HostCmd_InjectMasterKey_SetTSK_0x8C32", "HostCmd_InjectMasterKey_SetTKEK_0x8C36",
          "HostCmd_InjectMasterKey_SetTCMACK_0x8C3A", "HostCmd_InjectMasterKey_InjectKeybundle_0x8C3E",
          "HostCmd_DisableInjectMK_0x8040", "HostCmd_InjectMasterKeyWithEncMkAndKcv_0x8044", "HostCmd_InjectKey_0x8036"},
         nullptr,
         seconds(10.0),
         sends(6)},
        {{"HostCmd_NFC_New_stopNfcDetection_0x8262"}, nullptr, seconds(1.5), sends(6)},
        // An update command's own timing; a count without a timeout waits 0 s
        // per send.
        {{"HostCmd_OTA_GenericCmd_0x8300"},
         [](const C&) { return data().outCmdDictionary().contains("kEmvDevice3_outCmdDictionaryKey_OTA_resendCount"); },
         [](const C&) {
             return data().outCmdDictionary().number("kEmvDevice3_outCmdDictionaryKey_OTA_resendTimeout").valueOr(0.0);
         },
         [](const C&) {
             // A count of 0 or 1 ends the wait at the first expiry, because Timer_isTimeout sends
             // again only while at least 2 remain.
             return std::optional<int>(static_cast<int>(
                 data().outCmdDictionary().signedInteger("kEmvDevice3_outCmdDictionaryKey_OTA_resendCount").valueOr(0)));
         }},
        {{"HostCmd_OTA_GenericCmd_0x8300"},
         [](const C&) { return !data().outCmdDictionary().contains("kEmvDevice3_outCmdDictionaryKey_OTA_resendCount"); },
         seconds(6.0),
         sends(4)},
        {{"HostCmd_GetDeviceInfo_0x8000", "HostCmd_Init_0x50"},
         [](const C& c) { return c.pendingDeviceInfoType() == "isDeviceHere"; },
         seconds(0.2),
         [](const C&) {
             const std::string machine = platform::DeviceInfo::machineName();
             // At 0.2 s per send, 12 sends stretch the whole wait from about 2.0 s to about 2.4 s.
             return std::optional<int>(machine == "iPhone8,1" || machine == "iPhone8,2" ? 12 : 10);
         }},
        {{},
         [](const C&) {
             // This row names no command and stands last, so while the write-mode test runs it
             // overrides the timing of every command, an update command's own included.
             return data().BLEAutoConfigDictionary().boolean("kEmvDevice3_BLEAutoConfigDictionary_IsRunning").valueOr(false);
         },
         seconds(1.0),
         sends(1)},
    };
    return table;
}

// The table's conditions read shared dictionaries, so the mutex is held over the whole walk and
// all rows see the same state.
std::pair<double, std::optional<int>> C::commandTimeoutFor(const std::string& cmdName) const {
    std::lock_guard lock(data().mutex());
    double timeout = kDefaultTimeoutSeconds;
    std::optional<int> count;
    for (const TimeoutRow& row : commandTimeoutTable()) {
        // An empty command list matches any name; this is how the first row supplies the default
        // and the last row applies to everything.
        const bool named = row.commands.empty() ||
                           std::find(row.commands.begin(), row.commands.end(), cmdName) != row.commands.end();
        if (!named || (row.when && !row.when(*this))) continue;
        timeout = row.seconds(*this);
        // A row without a count leaves the earlier one in place. If no row gives one, the result
        // is empty and the caller chooses.
        if (auto n = row.sends(*this)) count = *n;
    }
    return {timeout, count};
}

void C::startCommandTimeoutTimer(const std::string& cmdName) {
    std::lock_guard lock(data().mutex());
    const auto [timeout, count] = commandTimeoutFor(cmdName);
    // A command without a count of its own goes on with the send count already in data(), rather
    // than having it reset.
    startNewTimer(timeout, count.value_or(data().totalRemainingSendCount()), false, "sendCommandInCurrentCommChannel");
}

void C::startNewTimer(double secondsToWait, int totalRemainingSendCount, bool isSendNackAfterTimeout,
                      const std::string& triggerFrom) {
    {
        std::lock_guard lock(data().mutex());
        data().setTotalRemainingSendCount(totalRemainingSendCount);
        // The record is replaced as a whole, so nothing of the previous timer survives. The start
        // time is taken here, before the hand-off, so a delay in waking the timer thread counts
        // towards the wait. The channel's signal playing time lengthens the period: 1.0 s with 0.4
        // s of signal gives 1.4 s.
        data().setTimerInfoDict(Dictionary{{kStartTimeKey, static_cast<long long>(nowNanoseconds())},
                                           {kMaxResendCountKey, totalRemainingSendCount},
                                           {kMaxSecondToWaitKey, secondsToWait + channel()->getSignalPlayingTime()},
                                           {kSendNackKey, isSendNackAfterTimeout}});
    }
    if (isDebugHookSet())
        printDebugMessage("startNewTimer " + std::to_string(secondsToWait) + " s, sends " +
                          std::to_string(totalRemainingSendCount) + " (" + triggerFrom + ")");
    channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "Timer_StartTimerWithMaxResendCount");
    // Marked after the hand-off: a stop that finds the mark still clear is
    // one queued before this start, as it could have been anyway.
    timerThreadArmed_.store(true);
}

void C::Timer_StartTimerWithMaxResendCount() {
    // Cancelling first leaves a single pending check when several starts are queued one after
    // another; each reads the newest record.
    Timer_StopTimer();
    const auto wait = data().timerInfoDict().number(kMaxSecondToWaitKey);
    if (!wait) return;
    // The check demands more than the period, not just the period, so the margin keeps it from
    // landing on the boundary and being taken as early.
    postAfterOnCurrentQueue(wait.value() + kTimerCheckMarginSeconds, "Timer_CheckAndNotifyTimeout", {});
}

void C::Timer_CheckAndNotifyTimeout() {
    // Read before Timer_isTimeout, which empties the record on the last expiry; afterwards the
    // flag would read false and a missing block would be handled as an unanswered command.
    const bool wasWaitingForBlock = data().timerInfoDict().boolean(kSendNackKey).valueOr(false);
    if (!Timer_isTimeout()) return;
    stopTimerInAllThread();
    if (!wasWaitingForBlock) {
        handleOutCmdTimeout();
        return;
    }
    // The next block of an answer never came after its re-requests.
    std::string id;
    {
        std::lock_guard lock(data().mutex());
        data().setAllReceivedDataDict({});
        // Taken under the same lock that drops the partial answer, so the id belongs to the
        // operation open at that moment. It stays empty when none is open.
        if (isOperationOpen()) id = data().outCmdDictionary().textOr("apiCommandID");
    }
    if (id.empty()) {
        // A message of the reader's own: nobody waits for it.
        printDebugMessage("Missing block never came, the partial message is dropped");
        return;
    }
    // The reset precedes the callback so that it cannot wipe a request the app starts from inside
    // the callback.
    ResetTimerAndResetTempData();
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                            "ErrorType_CommError - DeviceNoRespond (" + id + ")");
}

// More than a query: it returns true once the sends have run out, but before that it resends or
// re-requests by itself and queues the next check. False therefore covers a cleared timer, an
// early check and a wait that goes on.
bool C::Timer_isTimeout() {
    std::unique_lock lock(data().mutex());
    const Dictionary timer = data().timerInfoDict();
    const auto wait = timer.number(kMaxSecondToWaitKey);
    if (!wait) return false;  // cleared
    const double elapsed =
        static_cast<double>(nowNanoseconds() - timer.signedInteger(kStartTimeKey).valueOr(0)) / 1e9;
    if (elapsed * 1000 <= wait.value() * 1000) return false;  // early
    // The count includes the send already made. A block wait started with 3 sends re-requests at
    // the first expiry (3 to 2) and the second (2 to 1), and ends at the third.
    if (data().totalRemainingSendCount() < 2) {
        restartAudioAfterTimeout();
        // With the record empty, another check still queued finds no period and returns false, so
        // the final handling is not run twice for one timer.
        data().setTimerInfoDict({});
        data().setTotalRemainingSendCount(0);
        return true;
    }
    if (timer.boolean(kSendNackKey).valueOr(false)) {
        const Dictionary received = data().allReceivedDataDict();
        const int maxBlock = static_cast<int>(received.signedInteger("maxBlockIndex").valueOr(0));
        const int current = static_cast<int>(received.signedInteger("currMaxReceivedIndex").valueOr(0));
        // Each re-request uses up one send, as a resend does, so that a
        // block that never comes ends the wait after the send count.
        data().setTotalRemainingSendCount(data().totalRemainingSendCount() - 1);
        // Released before calling into the channel, so other threads can use the shared data
        // during the send.
        lock.unlock();
        // The block index is capped at the highest one: 5 received of a maximum 4 is reported as
        // 4. With no record of received data both are 0.
        generateChannelAck(6, std::min(current, maxBlock), maxBlock, "Timer_isTimeout");
    } else {
        lock.unlock();
        sendCommandWithIsResendFlag(true, true, false, "");
    }
    // The start time stays, so every later check finds the period passed.
    postAfterOnCurrentQueue(wait.value(), "Timer_CheckAndNotifyTimeout", {});
    return false;
}

// Works only on the queue of the calling thread and does nothing without one. Checks armed on the
// timer thread can thus be cancelled only by running this there.
void C::Timer_StopTimer() {
    auto queue = platform::Scheduler::current()->currentQueue();
    if (!queue) return;
    queue->cancelDelayedTask(this, "Timer_CheckAndNotifyTimeout");
    queue->cancelDelayedTask(this, "sendCommandInCurrentCommChannel");
}

// The timer thread's time-out checks come only from a start handed to it
// (and re-arm themselves there until a stop runs after them), so a stop is
// handed over only when a start went there since the last stop that was: the
// others would cancel nothing and cost a thread wake-up each, several times
// per message.
void C::stopTimerInAllThread() {
    Timer_StopTimer();
    // The exchange reads and clears the mark in one step, so of two stops running at once only one
    // is handed over.
    if (timerThreadArmed_.exchange(false))
        channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "Timer_StopTimer");
}

void C::restartAudioAfterTimeout() {
    if (!isAudioMode()) return;
    // The reset is done before the start is queued, so the start on the timer thread runs after
    // it.
    channel()->forceResetIsStartedAudioPlayerAndRecorder();
    channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "startCH3_GenericChannelController");
}

// A member of its own so that restartAudioAfterTimeout can queue it by name on the timer thread.
void C::startCH3_GenericChannelController() { channel()->startCH3_GenericChannelController(); }

// ---------------------------------------------------------------- Bluetooth connection recovery

void C::BTConnectionRecovery_SetIsEnabled(bool enabled) {
    // Copy, change and store form one step under the mutex; without it, two threads could each
    // store their copy and lose the other's change. The remaining entries, such as the uuid, are
    // carried over.
    std::lock_guard lock(data().mutex());
    Dictionary d = data().BTConnectionRecoveryDict();
    d.set("isBTConnectionRecoveryMode", enabled);
    data().setBTConnectionRecoveryDict(d);
}

bool C::BTConnectionRecovery_GetIsEnabled() const {
    return data().BTConnectionRecoveryDict().boolean("isBTConnectionRecoveryMode").valueOr(false);
}

int C::BTConnectionRecovery_GetReconnectCount() const {
    return static_cast<int>(data().BTConnectionRecoveryDict().signedInteger("reconnectCount").valueOr(0));
}

void C::BTConnectionRecovery_IncrementReconnectCount() {
    std::lock_guard lock(data().mutex());
    Dictionary d = data().BTConnectionRecoveryDict();
    // A missing count is taken as 0, so the first call stores 1.
    d.set("reconnectCount", static_cast<int>(d.signedInteger("reconnectCount").valueOr(0)) + 1);
    data().setBTConnectionRecoveryDict(d);
}

void C::BTConnectionRecovery_ResetReconnectCount() {
    std::lock_guard lock(data().mutex());
    Dictionary d = data().BTConnectionRecoveryDict();
    d.set("reconnectCount", 0);
    data().setBTConnectionRecoveryDict(d);
}

void C::performSelector_connectBTv4withUUID() {
    const std::string uuid = data().BTConnectionRecoveryDict().textOr("uuid");
    if (uuid.empty()) return;
    // Only the first peripheral found is connected. With no stored uuid or no match the method
    // ends without a connection attempt or an error.
    auto found = channel()->retrievePeripheralsWithUUID(uuid);
    if (found && !found->empty()) channel()->connectBTv4(Value(found->front()), 8, 5);
}

}  // namespace trovix
