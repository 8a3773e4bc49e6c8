// EmvDevice3_CommModeController: which link the reader driver uses (0
// unknown, 1 audio, 2 Bluetooth classic, 3 Bluetooth LE, 4 USB) and whether
// an operation is allowed on it. Every refusal reports exactly one error
// (global error number and its fixed text) through the error reporter the
// protocol controller installs (its onCommModeControllerReturnError:
// errorMessage:). The controller never changes the mode itself.
//
// One process-wide instance (`sharedController`), living until the process
// ends. The mode is written by the Bluetooth controller and the protocol
// controllers on the main thread, the central's queue and the channel
// threads, so it is atomic; the reporter is guarded by a mutex and called
// outside it.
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
    void setObjCommunicationMode(int commMode) { mode_.store(commMode); }
    int objCommunicationMode() const { return mode_.load(); }
    int getCurrentCommMode() const { return mode_.load(); }
    std::string getCurrentCommModeString() const { return getCommModeString(getCurrentCommMode()); }
    // "CommunicationMode_Unknown" ... "CommunicationMode_USB"; empty outside 0..4.
    static std::string getCommModeString(int mode);
    bool isCurrCommModeEqualTo(int mode) const { return getCurrentCommMode() == mode; }
    bool isUnknownMode() const { return isCurrCommModeEqualTo(0); }
    bool isAudioMode() const { return isCurrCommModeEqualTo(1); }
    bool isBTv2Mode() const { return isCurrCommModeEqualTo(2); }
    bool isBTv4Mode() const { return isCurrCommModeEqualTo(3); }
    bool isUsbMode() const { return isCurrCommModeEqualTo(4); }

    // Audio: allowed only with microphone permission (else error 80); unknown
    // mode: error 58; every other mode passes.
    bool isPassCommModeChecking_isAllowToSendCommand();
    // Before starting or stopping the audio link: refused (72) while a
    // classic scan or reader is about, (73) while an LE scan, connect or
    // reader is, (57) on USB.
    bool isValidMode_Audio(const std::string& callFrom);
    // The three Bluetooth checks give the same answer: audio 71, USB 57.
    bool isValidMode_BTv2(const std::string& callFrom);
    bool isValidMode_BTv4(const std::string& callFrom);
    bool isValidMode_AutoSelectBT(const std::string& callFrom);
    // Audio 71, classic 72, LE 73.
    bool isValidMode_USB(const std::string& callFrom);

    void triggerInvalidModeError_Unknown();
    void triggerInvalidModeError_Audio(const std::string& callFrom);
    void triggerInvalidModeError_BTv2(const std::string& callFrom);
    void triggerInvalidModeError_BTv4(const std::string& callFrom);
    void triggerInvalidModeError_AutoSelectBT(const std::string& callFrom);
    void triggerInvalidModeError_USB(const std::string& callFrom);
    void triggerOnError(int errorType, const std::string& message);
    void triggerOnError(int errorType, const std::string& message, const std::string& callFrom);

    // onCommModeControllerReturnError:errorMessage: of the delegate.
    void setErrorReporter(ErrorReporter reporter);

private:
    EmvDevice3_CommModeController() = default;

    std::atomic<int> mode_{0};
    std::mutex mutex_;
    ErrorReporter reporter_;
};

}  // namespace trovix
