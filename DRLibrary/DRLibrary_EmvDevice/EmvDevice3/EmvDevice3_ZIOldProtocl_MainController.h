// EmvDevice3_ZIOldProtocl_MainController: the controller of ZodIdiza readers
// with old firmware ("ZodIdiza0") over the audio jack. The protocol controller
// hands it the reader; from then on it is the channel controller's delegate
// (project code 4), keeps one command in flight
// (EmvDevice3_ZIOldProtocl_CmdTempData), plays it at the rate the reader's
// answers call for, acknowledges every reader frame, resends on silence
// (restarting the audio during long runs), ends each exchange with its
// outcome, and stops the audio when the app stays in the background. Every
// report goes to its delegate (the protocol controller) on the main queue.
//
// Implementation by concern:
//   _Binding.cpp     delegate, initialisation, channel settings, channel events
//   _Background.cpp  the app's background transitions and the controller reset
//   _Send.cpp        the send gate, rates and delays, acknowledgements, filters
//   _Timer.cpp       the reply timer, resends and timeout outcomes
//   _Delivery.cpp    result dispatchers, the card wait and the value helpers
//   _Commands.cpp    the host commands: device, card, EMV answers, chip,
//                    APDU, chunked transfers, CAPKs and reports
//   _Emv.cpp         the two EMV starts, the amount answer and its payload
//   _Receive.cpp     the receive path: naming, acknowledging, the exchange
//                    gate, acknowledgement statuses, blocks and dispatch
//   _Results.cpp     the table of result decoders the dispatch hands each
//                    reply to, and the delayed dispatchers' perform
//   _CardResults.cpp the card check, the reader's EMV requests, EMV data,
//                    the transaction result and the card data
//   _DeviceResults.cpp device information, KSNs, encryption, chip power,
//                    APDUs, RUVAZ exchanges, terminal settings and CAPKs
//
// One process-wide instance (`sharedController`), living until the process
// ends. Threads: requests on the caller's thread; sends, acknowledgements and
// decoding on the channel's "sendAndDecodeThread"; timers on "timerThread";
// the background stop and every delegate call on the main queue. Delayed
// self-calls are named tasks on the calling thread's queue, cancelled by name
// there. Debug lines carry command IDs, lengths and status only.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Engine.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainControllerDelegate.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/NamedTaskTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovix {

class EmvDevice3_ZIOldProtocl_MainController
    : public CH3_GenericChannelControllerDelegate,
      public EmvDevice3_OldProtocl_Engine<EmvDevice3_ZIOldProtocl_MainController, EmvDevice3_ZIOldProtocl_CmdTempData,
                                          EmvDevice3_ZIOldProtocl_MainControllerDelegate>,
      public std::enable_shared_from_this<EmvDevice3_ZIOldProtocl_MainController> {
public:
    using Delegate = EmvDevice3_ZIOldProtocl_MainControllerDelegate;
    static constexpr int kProjectCode = 4;
    // The received rate at which the reader is first answered at 11025 Hz.
    static constexpr int kFastReaderFrequency = 7350;
    static constexpr int kFastOutputFrequency = 11025;
    static constexpr int kSlowOutputFrequency = 3000;

    // One row of the reply timer table: the names it covers (empty: any
    // other), the wait plus the channel's signal time when `plusSignalTime`,
    // and the resends (`probeResends` instead while the presence probe is
    // pending, when given). State 2 after arming in every case.
    struct TimeoutRow {
        std::vector<std::string> names;
        double seconds;
        bool plusSignalTime;
        int resends;
        std::optional<int> probeResends;
    };
    static const std::vector<TimeoutRow>& commandTimeoutTable();
    static const TimeoutRow& timeoutRowFor(const std::string& cmdName);
    // Delay code -> {seconds at 7350 Hz received, seconds otherwise}.
    static const std::map<int, std::pair<double, double>>& delayTable();
    // Command IDs whose traffic makes a background stop report 78.
    static const std::vector<int>& backgroundTimeoutCmdIDs();

    static std::shared_ptr<EmvDevice3_ZIOldProtocl_MainController> sharedController();
    ~EmvDevice3_ZIOldProtocl_MainController() override;

    // ---- Binding (_Binding.cpp)
    void setDelegate(std::weak_ptr<Delegate> delegate);
    void updateControllerDelegateSetting();
    void initAllObject();
    void updateAudioSetting();
    bool detectDeviceChange() const;
    void setDetectDeviceChange(bool detect);
    bool isUsingGetEmvCardNumber() const;
    void setIsUsingGetEmvCardNumber(bool value);

    // ---- CH3_GenericChannelControllerDelegate (_Binding.cpp)
    void onEvent(int event) override;
    void onAudioStateChange(int audioState) override;
    void onDataReceivedDataCResendByte(std::uint8_t cmdID, const platform::Bytes& data,
                                       std::uint8_t cResendByte) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;
    // Decoding of one received frame {"cCmdID", "cResendByte", "commandPayload"}
    // on "sendAndDecodeThread" (_Receive.cpp).
    void ZodIdiza0DecodeCommandData(const platform::Value& frame);

    // ---- App state and reset (_Background.cpp)
    void WillResignActiveNotification();
    void WillEnterForegroundNotification();
    // Cancels a pending background stop; a delay of 0 or more schedules it anew.
    void performSelector_stopAudioAfterPressedHome(double seconds);
    void stopAudioAfterPressedHome();
    void stopAudioAfterPressedHome_WithoutBackgroundError();
    static bool isTriggerBackgroundTimeoutError(const platform::Array& history);
    void resetEmvDevice3_ZIOldProtocl_MainController();

    // ---- Command table and send engine (_Send.cpp)
    static const EmvDevice3_OldProtocl_CommandTable& commandTable();
    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
    void GenerateCommandUsingTempDataWithDelay_NewThread();
    void GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
    void GenerateCommandUsingTempDataWithDelay();
    void GenerateCommandUsingTempDataWithDelay_isResend();
    void GenerateAckWithDelay_NewThread();
    void GenerateAckWithDelay();
    static double getDelayByReceivedFrequency(double receivedFrequency, int delayCode);
    bool isReceivedDuplicatedCmd(const std::string& receivedName) const;
    bool isAlreadyStartEMV() const;
    static bool isCmdSeparatedIntoPieces(const std::string& name);
    bool isWaitingResultCmdAndReceivedAck() const;
    void sendCommandAfterCheckedDeviceCommandFormat();

    // ---- Reply timer (_Timer.cpp; the timer itself is the engine's)
    void handleWaitingForResultCmd();
    static const std::vector<const char*>& timerCancelledTasks();
    // The engine's timer steps under this class's own names, as named tasks
    // take them.
    using Engine = EmvDevice3_OldProtocl_Engine<EmvDevice3_ZIOldProtocl_MainController, EmvDevice3_ZIOldProtocl_CmdTempData,
                                                EmvDevice3_ZIOldProtocl_MainControllerDelegate>;
    void Timer_StartTimerWithMaxResendCount() { Engine::Timer_StartTimerWithMaxResendCount(); }
    void Timer_CheckAndNotifyTimeout() { Engine::Timer_CheckAndNotifyTimeout(); }
    void Timer_StopTimer() { Engine::Timer_StopTimer(); }
    // Before the resend that leaves two, and at the timeout: the audio restarted.
    void willResend(int resentCount, int maxResendCount);
    void willTimeOut();
    void handleTimeout();
    void restartAudioAfterTimeout();
    void startCH3_GenericChannelController();

    // ---- Delivery (_Delivery.cpp)
    void performSelector_onDeviceHere();
    void performSelector_onReturnKsn();
    void performSelector_onReturnDeviceInfo();
    void performSelector_onRequestSetAmount();
    void performSelector_onRequestTerminalTime();
    void performSelector_onRequestSelectApplication();
    void performSelector_onRequestPinEntry();
    void performSelector_onRequestCheckServerConnectivity();
    void performSelector_onRequestOnlineProcess();
    void performSelector_onRequestFinalConfirm();
    void performSelector_onRequestVerifyID();
    void performSelector_onReturnCheckCardResult();
    void performSelector_onReturnTransactionResult();
    void performSelector_onReturnEncryptDataResult();
    void performSelector_onZodIdiza0ReturnRuvazBatchExchangeApduResult(const platform::Value& result);
    void performSelector_onWaitingForCard();
    // The dispatchers a controller reset cancels by name.
    static const std::vector<const char*>& resetCancelledDispatchers();
    // An EMV data text as the app gets it: an FF61 record gives its value
    // when its CRC-8 holds, "Invalid FID 61 checksum" otherwise; any other
    // text unchanged (_CardResults.cpp).
    std::string validateFormat61(const std::string& tlv) const;
    std::string batteryVoltageToPercentage(const platform::Value& voltage) const;
    std::string appendLeadingZeroForSetAmount(double amount, int currencyCode) const;

    // ---- Host commands (_Commands.cpp). Each passes the send gate, fills the
    // command slot and hands it to the send engine; argument errors go to the
    // delegate on the main queue and send nothing.
    // The phone model's volume byte, which opens the commands the host starts.
    static std::uint8_t volumeByte();
    // Appends the volume byte: the mapping-byte form of newer firmware is
    // never in force, so `mappingByte` is not used.
    void appendAdditionalDataByte(platform::Bytes& payload, std::optional<std::uint8_t> mappingByte,
                                  const std::string& currCmdName) const;
    void testStateWithTimer() {}
    void getDeviceInfo();
    void isDeviceHere();
    void getKsn();
    void readTerminalSetting(const std::string& tagHex);
    void updateTerminalSetting(const std::string& tlvHex);
    void encryptPin(const std::string& pin, const std::string& pan);
    void encryptData(const std::string& dataHex);
    void sendCommand_encryptData(int chunkNumber);
    void checkCard(const platform::Dictionary& request);
    void checkCard();
    void cancelCheckCard();
    void getEmvCardData();
    void getEmvCardNumber();
    void selectApplication(long long index);
    void cancelSelectApplication();
    void sendPinEntryResult(const std::string& pin);
    void bypassPinEntry();
    void cancelPinEntry();
    void sendServerConnectivity(bool isConnected);
    void sendOnlineProcessResult(const std::optional<std::string>& tlvHex);
    void sendOnlineProcessResultAgain();
    void sendFinalConfirmResult(bool isConfirmed);
    void sendVerifyIDResult(bool isVerified);
    void sendTerminalTime(const std::string& terminalTime);
    void powerOnIcc();
    void powerOffIcc();
    void sendApdu(const std::string& apduHex, long long apduLength);
    void sendApduWithPkcs7Padding(const std::string& apduHex);
    void ruvazExchangeApdu(const std::string& apduHex);
    void ruvazBatchExchangeApdu(const platform::Dictionary& batch);
    void sendOneCommandFromBatch(const std::string& cmdName);
    void getCAPKList();
    void getCAPKDetail(const platform::Bytes& locationTlv);
    void findCAPKLocation(const platform::Bytes& ridAndIndexTlv);
    void updateCAPK(const platform::Bytes& capkTlv);
    void sendCommand_updateCAPK(int chunkNumber);
    void getEmvReportList();
    void getEmvReport(const platform::Bytes& applicationIndexTlv);
    // The six binary bytes of a 12-digit time text (each pair one byte);
    // nullopt when the text is not 12 digits.
    static std::optional<platform::Bytes> terminalTimeBytes(const std::string& terminalTime);

    // ---- EMV start and amounts (_Emv.cpp)
    void startEmv(long long emvOption);
    void startEmvWithData(const platform::Dictionary& request);
    // YES when the amount was sent or kept as the preset.
    bool setAmount(const platform::Dictionary& amountRequest);
    void cancelSetAmount();
    // amount, cash-back (6 bytes each), currency (2), transaction type (1);
    // nullopt (and Idle) when the amount checks refuse it.
    std::optional<platform::Bytes> getAmountPayload_CompletedAmount_StartEmvOrSetAmount(
        const platform::Dictionary& amountRequest);
    bool isValidAmount_InputData_StartEmvOrSetAmount(const platform::Dictionary& amountRequest);

    // ---- Receive path (_Receive.cpp)
    // A received payload read at fixed positions, never past its end.
    class Payload {
    public:
        explicit Payload(platform::Bytes bytes) : bytes_(std::move(bytes)) {}
        std::size_t size() const { return bytes_.size(); }
        bool has(std::size_t count) const { return bytes_.size() >= count; }
        std::optional<std::uint8_t> byteAt(std::size_t index) const;
        // Upper-case hex of `count` bytes from `from`, or of the rest when
        // `count` is nullopt; nullopt when the payload is too short.
        std::optional<std::string> hexAt(std::size_t from, std::optional<std::size_t> count = std::nullopt) const;
        const platform::Bytes& bytes() const { return bytes_; }

    private:
        platform::Bytes bytes_;
    };
    // The card number of a card-data reply's C4 value: a final "F" pad dropped
    // when the value is longer than one character.
    static std::string cardNumberOfC4(const std::string& c4);
    // "commandFormat" of the unified device information, with "ZodIdiza" as "productName".
    void setCommandFormat(int commandFormat);
    // The one error of a frame too short for the positions read.
    void reportDataLengthNotMatch(int receivedCmdID);
    // The dispatch of a reply to its result decoder, with the reply's
    // payload and, for a joined multi-block reply, its joined text.
    void decodeResult(const std::string& receivedName, const Payload& payload, const std::string& replyText);
    // Tests only: sees each (name, reply text) the dispatch hands over; none
    // by default, and nothing is kept here.
    using ResultObserver = std::function<void(const std::string& receivedName, const std::string& replyText)>;
    void setResultObserverForTesting(ResultObserver observer);

    static const platform::NamedTaskTable<EmvDevice3_ZIOldProtocl_MainController>& namedTasks();
    // Tests only: no delegate, detection on, the record as a fresh process has it.
    void resetForTesting();

private:
    EmvDevice3_ZIOldProtocl_MainController();
    static EmvDevice3_ZIOldProtocl_CmdTempData& data() { return EmvDevice3_ZIOldProtocl_CmdTempData::sharedInstance(); }
    void stopAudio() const;
    void postError(int errorType, const std::string& errorMessage) const;
    // A dispatcher's quiet stop: the background stop without error, 1.0 s later.
    void postQuietStop();
    double delayFor(int delayCode) const;
    void clearAndReport(bool isPlugged);
    // Host commands: the slot filled and sent.
    void sendInSlot(const std::string& cmdName, const platform::Bytes& payload);
    // Idle, then the error on the main queue.
    void refuse(int errorType, const std::string& errorMessage);
    void cancelPendingOnlineResultAgain();
    void resetOnlineResultState();
    bool sendDeviceInfoCommand();
    void sendCheckCard(const platform::Bytes& payload);
    void resetEmvExchangeState();
    void sendEmvCardData();
    // Chunks of 480 characters; false (Idle, error 53) beyond 255 chunks,
    // false (Idle, error 50) for no data at all.
    bool prepareChunks(const std::string& hex);
    void sendChunk(const std::string& cmdName, int chunkNumber);
    // Receive path steps.
    bool isEmvFlowFrame(const std::string& receivedName, const std::string& sentName) const;
    void handleAck(const Payload& payload);
    void handleAcceptedAck(const std::string& sentName);
    void handleRefusedAck(int acknowledgedID, const std::string& sentName);
    void dispatch(const std::string& receivedName, const Payload& payload);
    void joinBlocks(const std::string& receivedName, const Payload& payload);
    void startWaitTimer(double seconds);
    void resetAndReport(int errorType, const std::string& errorMessage);
    // Result decoders: (received name, payload, joined reply text).
    using Decoder = void (EmvDevice3_ZIOldProtocl_MainController::*)(const std::string&, const Payload&,
                                                                       const std::string&);
    static const std::vector<std::pair<std::string, Decoder>>& resultDecoders();
    // Cancels a pending perform of the dispatcher and performs it after the
    // delay of `delayCode` at the channel's received rate.
    void performDispatcher(const char* dispatcher, int delayCode);
    void decodeCheckCardResult(const std::string&, const Payload&, const std::string&);
    void decodeSetAmountRequest(const std::string&, const Payload&, const std::string&);
    void decodeApplicationList(const std::string&, const Payload&, const std::string&);
    void decodeAppRequest(const std::string&, const Payload&, const std::string&);
    void decodeDisplay(const std::string&, const Payload&, const std::string&);
    void decodeEmvData(const std::string&, const Payload&, const std::string&);
    void decodeReferral(const std::string&, const Payload&, const std::string&);
    void decodeTransactionResult(const std::string&, const Payload&, const std::string&);
    void decodeCardData(const std::string&, const Payload&, const std::string&);
    void decodeDeviceInfo(const std::string&, const Payload&, const std::string&);
    void decodeKsn(const std::string&, const Payload&, const std::string&);
    void decodeEncryptPin(const std::string&, const Payload&, const std::string&);
    void decodeEncryptData(const std::string&, const Payload&, const std::string&);
    void decodePowerOnIcc(const std::string&, const Payload&, const std::string&);
    void decodePowerOffIcc(const std::string&, const Payload&, const std::string&);
    void decodeApdu(const std::string&, const Payload&, const std::string&);
    void decodeRuvazExchange(const std::string&, const Payload&, const std::string&);
    void decodeTerminalSetting(const std::string&, const Payload&, const std::string&);
    void decodeCapkBlocks(const std::string&, const Payload&, const std::string&);
    void decodeCapkLocation(const std::string&, const Payload&, const std::string&);
    void decodeUpdateCapk(const std::string&, const Payload&, const std::string&);
    // "pinKsn" beginning 888888 takes the first four characters of "emvKsn" and 01 in their place.
    static void fixPinKsn(platform::Dictionary& keys);
    // Overwrites the payload of the command slot (the clear PIN and PAN) before it is dropped.
    void wipeCommandData();

    mutable std::mutex mutex_;
    bool detectDeviceChange_ = false;
    bool isUsingGetEmvCardNumber_ = false;
    std::vector<platform::NotificationToken> notificationTokens_;
    ResultObserver resultObserver_;
};

}  // namespace trovix
