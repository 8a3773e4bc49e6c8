/*
 * Decides from the link in use whether an operation may go ahead, and reports the reason when it
 * may not. Most checks read the atomic mode, while the audio check also asks the Bluetooth and
 * channel controllers what is running now. A refusal ends in triggerOnError, which hands a number
 * and a text to the installed reporter before the check returns false, so the caller just stops
 * and reports nothing itself. With no reporter installed, the false result is the only sign.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"

namespace trovix {

EmvDevice3_CommModeController& EmvDevice3_CommModeController::sharedController() {
    static EmvDevice3_CommModeController* instance = new EmvDevice3_CommModeController();  // never released
    return *instance;
}

// The mode is stored as given and the caller's name is not used. This only records the link; it
// opens or closes nothing.
void EmvDevice3_CommModeController::setCommMode(const std::string&, int commMode) { mode_.store(commMode); }

std::string EmvDevice3_CommModeController::getCommModeString(int mode) {
    switch (mode) {
    case 0: return "CommunicationMode_Unknown";
    case 1: return "CommunicationMode_Audio";
    case 2: return "CommunicationMode_BTv2";
    case 3: return "CommunicationMode_BTv4";
    case 4: return "CommunicationMode_USB";
    default: return "";
    }
}

void EmvDevice3_CommModeController::setErrorReporter(ErrorReporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

void EmvDevice3_CommModeController::triggerOnError(int errorType, const std::string& message) {
    ErrorReporter reporter;
    {
        // Copy the reporter under the lock and call it after the lock is released: the mutex is
        // not recursive, so a reporter that calls setErrorReporter would otherwise deadlock. A
        // reporter replaced at that moment may still get this one call.
        std::lock_guard lock(mutex_);
        reporter = reporter_;
    }
    if (reporter) reporter(errorType, message);
}

void EmvDevice3_CommModeController::triggerOnError(int errorType, const std::string& message, const std::string&) {
    triggerOnError(errorType, message);
}

void EmvDevice3_CommModeController::triggerInvalidModeError_Unknown() {
    triggerOnError(EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized, "ErrorType_CommLinkUninitialized");
}
void EmvDevice3_CommModeController::triggerInvalidModeError_Audio(const std::string&) {
    triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInAudioMode, "ErrorType_InvalidFunctionInAudioMode");
}
// The classic, LE and auto-select refusals share one text, so only the error number tells them
// apart.
void EmvDevice3_CommModeController::triggerInvalidModeError_BTv2(const std::string&) {
    triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInBTv2Mode, "ErrorType_InvalidFunctionInBTMode");
}
void EmvDevice3_CommModeController::triggerInvalidModeError_BTv4(const std::string&) {
    triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInBTv4Mode, "ErrorType_InvalidFunctionInBTMode");
}
void EmvDevice3_CommModeController::triggerInvalidModeError_AutoSelectBT(const std::string&) {
    triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInBTMode,
                   "ErrorType_InvalidFunctionInBTMode");
}
// USB reports the general illegal-state number; here it is the text that names the mode.
void EmvDevice3_CommModeController::triggerInvalidModeError_USB(const std::string&) {
    triggerOnError(EmvDevice3_GlobalEnum_ErrorType_IllegalStateException, "ErrorType_InvalidFunctionInUsbMode");
}

// Checks the mode, not the connection: mode 3 passes both tests and gives true even when no reader
// is connected.
bool EmvDevice3_CommModeController::isPassCommModeChecking_isAllowToSendCommand() {
    const int mode = getCurrentCommMode();
    if (mode == 1) {
        if (CH3_GenericChannelController::sharedController()->isAllowMicrophoneUsage()) return true;
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_AudioRecordingPermissionDenied,
                       "ErrorType_AudioRecordingPermissionDenied");
        return false;
    }
    if (mode == 0) {
        triggerInvalidModeError_Unknown();
        return false;
    }
    return true;
}

// Looks at live Bluetooth activity because a scan can run before the mode says so: in mode 0 with
// a classic scan running, the answer is false with error 72. Classic is tested first, so when both
// kinds are active only 72 is reported, not 73 as well.
bool EmvDevice3_CommModeController::isValidMode_Audio(const std::string& callFrom) {
    auto& bluetooth = EmvDevice3_BluetoothController::sharedController();
    auto ch = CH3_GenericChannelController::sharedController();
    if (bluetooth.isMonitoringBTv2() || ch->isConnectedBTv2Device()) {
        triggerInvalidModeError_BTv2(callFrom);
        return false;
    }
    if (bluetooth.isMonitoringBTv4() || bluetooth.isConnectingBTv4Device() || ch->isConnectedBTv4Device()) {
        triggerInvalidModeError_BTv4(callFrom);
        return false;
    }
    if (isUsbMode()) {
        triggerInvalidModeError_USB(callFrom);
        return false;
    }
    return true;
}

bool EmvDevice3_CommModeController::isValidMode_AutoSelectBT(const std::string& callFrom) {
    // Read once, so a change of mode on another thread cannot fall between the two tests. Modes 0,
    // 2 and 3 pass, which lets Bluetooth start while no link has been chosen.
    const int mode = getCurrentCommMode();
    if (mode == 1) {
        triggerInvalidModeError_Audio(callFrom);
        return false;
    }
    if (mode == 4) {
        triggerInvalidModeError_USB(callFrom);
        return false;
    }
    return true;
}

// Does not tell classic from LE: mode 3 passes here, just as mode 2 passes isValidMode_BTv4.
bool EmvDevice3_CommModeController::isValidMode_BTv2(const std::string& callFrom) {
    return isValidMode_AutoSelectBT(callFrom);
}

bool EmvDevice3_CommModeController::isValidMode_BTv4(const std::string& callFrom) {
    return isValidMode_AutoSelectBT(callFrom);
}

// Unknown mode passes as well as USB itself, so USB can be started from mode 0.
bool EmvDevice3_CommModeController::isValidMode_USB(const std::string& callFrom) {
    switch (getCurrentCommMode()) {
    case 1: triggerInvalidModeError_Audio(callFrom); return false;
    case 2: triggerInvalidModeError_BTv2(callFrom); return false;
    case 3: triggerInvalidModeError_BTv4(callFrom); return false;
    default: return true;
    }
}

}  // namespace trovix
