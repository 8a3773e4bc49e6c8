// EmvDevice3_CommModeController: which link the reader driver uses (0
// unknown, 1 audio, 2 Bluetooth classic, 3 Bluetooth LE, 4 USB) and the mode
// check the protocol controller applies before every command. Refusals are
// reported through the error reporter the protocol controller installs.
//
// One process-wide instance (`sharedController`); the mode is read and
// written from several threads, so it is atomic.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace trovix {

class EmvDevice3_CommModeController {
public:
    using ErrorReporter = std::function<void(int errorType, const std::string& message)>;

    static EmvDevice3_CommModeController& sharedController();
    EmvDevice3_CommModeController(const EmvDevice3_CommModeController&) = delete;
    EmvDevice3_CommModeController& operator=(const EmvDevice3_CommModeController&) = delete;

    void setCommMode(const std::string& callFrom, int commMode);
    int getCurrentCommMode() const { return mode_.load(); }
    bool isUnknownMode() const { return getCurrentCommMode() == 0; }
    bool isAudioMode() const { return getCurrentCommMode() == 1; }
    bool isBTv2Mode() const { return getCurrentCommMode() == 2; }
    bool isBTv4Mode() const { return getCurrentCommMode() == 3; }
    bool isUsbMode() const { return getCurrentCommMode() == 4; }

    // Audio: allowed only with microphone permission (else error 80); unknown
    // mode: error 58; every other mode passes.
    bool isPassCommModeChecking_isAllowToSendCommand();

    // onCommModeControllerReturnError:errorMessage: of the delegate.
    void setErrorReporter(ErrorReporter reporter);

private:
    EmvDevice3_CommModeController() = default;
    void triggerOnError(int errorType, const std::string& message);

    std::atomic<int> mode_{0};
    std::mutex mutex_;
    ErrorReporter reporter_;
};

}  // namespace trovix
