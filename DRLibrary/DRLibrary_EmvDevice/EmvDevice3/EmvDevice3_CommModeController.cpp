#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"

namespace trovix {

EmvDevice3_CommModeController& EmvDevice3_CommModeController::sharedController() {
    static EmvDevice3_CommModeController* instance = new EmvDevice3_CommModeController();  // never released
    return *instance;
}

void EmvDevice3_CommModeController::setCommMode(const std::string&, int commMode) { mode_.store(commMode); }

void EmvDevice3_CommModeController::setErrorReporter(ErrorReporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

void EmvDevice3_CommModeController::triggerOnError(int errorType, const std::string& message) {
    ErrorReporter reporter;
    {
        std::lock_guard lock(mutex_);
        reporter = reporter_;
    }
    if (reporter) reporter(errorType, message);
}

bool EmvDevice3_CommModeController::isPassCommModeChecking_isAllowToSendCommand() {
    const int mode = getCurrentCommMode();
    if (mode == 1) {
        if (CH3_GenericChannelController::sharedController()->isAllowMicrophoneUsage()) return true;
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_AudioRecordingPermissionDenied,
                       "ErrorType_AudioRecordingPermissionDenied");
        return false;
    }
    if (mode == 0) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized, "ErrorType_CommLinkUninitialized");
        return false;
    }
    return true;
}

}  // namespace trovix
