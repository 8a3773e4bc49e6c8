// EmvDevice3_ZROldProtocl_MainController: the controller of ZodeRer readers
// with old firmware ("ZodeRer0"): one-byte command IDs over Bluetooth classic,
// Bluetooth LE, USB or the audio jack. The protocol controller hands it the
// reader; from then on it is the channel controller's delegate (project code
// 7), keeps one command in flight (EmvDevice3_ZROldProtocl_CmdTempData), sends
// it in its link's form, acknowledges every reader frame, resends on silence
// and ends each exchange with its outcome, reported to its delegate (the
// protocol controller) on the main queue.
//
// Implementation by concern:
//   _Binding.cpp   delegate, initialisation, channel settings, channel events
//   _Send.cpp      the send gate, the link forms, acknowledgements, filters
//   _Timer.cpp     the reply timer, resends and timeout outcomes
//   _Delivery.cpp  result dispatchers, the card wait and the value helpers
//
// One process-wide instance (`sharedController`), living until the process
// ends. Threads: requests on the caller's thread; sends, acknowledgements and
// decoding on the channel's "sendAndDecodeThread"; timers on "timerThread";
// every delegate call in its own block on the main queue. Delayed self-calls
// are named tasks on the calling thread's queue, cancelled by name there.
// Debug lines carry command IDs, lengths and status only, never payloads.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Engine.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainControllerDelegate.h"
#include "Platform/Dispatch/NamedTaskTable.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class EmvDevice3_ZROldProtocl_MainController
    : public CH3_GenericChannelControllerDelegate,
      public EmvDevice3_OldProtocl_Engine<EmvDevice3_ZROldProtocl_MainController, EmvDevice3_ZROldProtocl_CmdTempData,
                                          EmvDevice3_ZROldProtocl_MainControllerDelegate>,
      public std::enable_shared_from_this<EmvDevice3_ZROldProtocl_MainController> {
public:
    using Delegate = EmvDevice3_ZROldProtocl_MainControllerDelegate;
    static constexpr int kProjectCode = 7;

    // One row of the reply timer table: the names it covers (empty: any
    // other), the wait (plus the channel's signal time when `plusSignalTime`),
    // the resends allowed and the controller state after arming (none: left
    // as it is). A row with `noTimer` arms nothing.
    struct TimeoutRow {
        std::vector<std::string> names;
        double seconds;
        bool plusSignalTime;
        int resends;
        std::optional<int> state;
        bool noTimer;
    };
    static const std::vector<TimeoutRow>& commandTimeoutTable();
    static const TimeoutRow& timeoutRowFor(const std::string& cmdName);
    // Delays before a send on each link, seconds.
    static double firstSendDelay();
    static double resendDelay();

    static std::shared_ptr<EmvDevice3_ZROldProtocl_MainController> sharedController();
    ~EmvDevice3_ZROldProtocl_MainController() override;

    // ---- Binding (_Binding.cpp)
    void setDelegate(std::weak_ptr<Delegate> delegate);
    // 2 for Bluetooth classic and USB, 3 for Bluetooth LE (not used).
    void updateControllerDelegateSetting(int linkSetting);
    void clearCurrDeviceInfoDictionary();
    void initAllObject();
    void updateDRProjectSettings();

    // ---- CH3_GenericChannelControllerDelegate (_Binding.cpp)
    void onEvent(int event) override;
    void onAudioStateChange(int audioState) override;
    void onDataReceivedDataCResendByte(std::uint8_t cmdID, const platform::Bytes& data,
                                       std::uint8_t cResendByte) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;
    void onBTv2RawDataSent(const platform::Bytes& data) override;
    void onBTv2RawDataReceived(const platform::Bytes& data) override;
    // Decoding of one received frame {"cCmdID", "cResendByte", "commandPayload"}
    // on "sendAndDecodeThread": names the frame and keeps it as the last
    // received one; the reply decoders build on it.
    void ZodeRer0DecodeCommandData(const platform::Value& frame);

    // ---- Command table (_Send.cpp)
    static const EmvDevice3_OldProtocl_CommandTable& commandTable();
    bool isSupportBitMapCommandFormat() const { return false; }

    // ---- Send engine (_Send.cpp)
    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
    void performSelector_GenerateCommand_ZR0_NewThread();
    void performSelector_GenerateCommand_ZR0_isResend_NewThread();
    void performSelector_GenerateCommand_ZR0();
    void performSelector_GenerateCommand_ZR0_isResend();
    void GenerateCommand_ZR0(bool isResend);
    void GenerateAckWithDelay_NewThread();
    void GenerateAckWithDelay();
    bool isReceivedDuplicatedCmd(const std::string& receivedName, int cResendByte) const;
    static bool isCmdSeparatedIntoPieces(const std::string& name);
    bool isWaitingResultCmdAndReceivedAck() const;

    // ---- Reply timer (_Timer.cpp; the timer itself is the engine's)
    void handleWaitingForResultCmd();
    static const std::vector<const char*>& timerCancelledTasks();
    // The engine's timer steps under this class's own names, as named tasks
    // take them.
    using Engine = EmvDevice3_OldProtocl_Engine<EmvDevice3_ZROldProtocl_MainController, EmvDevice3_ZROldProtocl_CmdTempData,
                                                EmvDevice3_ZROldProtocl_MainControllerDelegate>;
    void Timer_StartTimerWithMaxResendCount() { Engine::Timer_StartTimerWithMaxResendCount(); }
    void Timer_CheckAndNotifyTimeout() { Engine::Timer_CheckAndNotifyTimeout(); }
    void Timer_StopTimer() { Engine::Timer_StopTimer(); }
    void handleTimeout();

    // ---- Delivery (_Delivery.cpp)
    void performSelector_onReturnDeviceInfo();
    void performSelector_onReturnTransactionResult();
    void performSelector_onReturnEncryptDataResult();
    void performSelector_onRequestVerifyID();
    void performSelector_onWaitingForCard();
    void triggerCallback_onZodeRer0BTv2Connected();
    void triggerCallback_onZodeRer0BTv4Connected();
    void triggerCallback_onZodeRer0UsbConnected();
    static const std::vector<double>& VOLTAGE_PERCENTAGE();
    std::string batteryVoltageToPercentage(const platform::Value& voltage) const;
    std::string appendLeadingZeroForSetAmount(double amount, int currencyCode) const;
    bool isZodeRer0FirmwareSupportMoreParameter(float version, const std::string& desc) const;

    static const platform::NamedTaskTable<EmvDevice3_ZROldProtocl_MainController>& namedTasks();
    // Tests only: no delegate, the record as a fresh process has it.
    void resetForTesting();

private:
    EmvDevice3_ZROldProtocl_MainController();
    static EmvDevice3_ZROldProtocl_CmdTempData& data() { return EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance(); }
    void postError(int errorType, const std::string& errorMessage) const;
    // The command or acknowledgement on the current link.
    void sendOnLink(std::uint8_t cmdID, bool isResend, const platform::Bytes& payload, bool isAck,
                    const std::string& cmdName);
};

}  // namespace trovix
