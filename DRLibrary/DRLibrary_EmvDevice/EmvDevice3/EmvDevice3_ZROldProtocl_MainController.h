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
//   _Commands.cpp  the host commands: device, card, EMV, PIN, chip, keys,
//                  CAPKs, settings, phone number, update; chunked sends
//   _Amount.cpp    amounts (answer or preset), amount input, printing
//   _Receive.cpp   the receive path: naming, deciphering, acknowledging,
//                  filtering, acknowledgement statuses, start-up and session
//                  replies, block reassembly and the dispatch to decoders
//   _EmvResults.cpp    decoders of the card and EMV flow frames
//   _DeviceResults.cpp decoders of the device, chip, key, update, CAPK,
//                      setting and printer frames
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
    // on "sendAndDecodeThread" (_Receive.cpp): names it, deciphers it,
    // acknowledges it, filters repeats, acts on acknowledgements, completes
    // the start-up and the session, joins blocks and dispatches the rest.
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

    // ---- Host commands (_Commands.cpp). Each passes the send gate, fills
    // the command slot and hands it to the send engine; argument errors are
    // reported to the delegate and send nothing.
    void getDeviceInfo();
    // {"checkCardMode": number}: Swipe adds 02, Insert 01.
    void checkCard(const platform::Dictionary& request);
    void cancelCheckCard();
    void getEmvCardData();
    void forceDisconnectBTv2_OldCmdFormat();
    void BTv4PowerOff();
    // The request ("emvOption") and the TLV parts the protocol controller
    // prepared ("timeoutTlvData", "voidOrRefundTlvData",
    // "transactionTypeTlvData", "amountTlvData", "cardSchemeData").
    void startEmvWithData(const platform::Dictionary& request, const platform::Dictionary& tlvDataDict);
    void selectApplication(long long index);
    void cancelSelectApplication();
    void sendServerConnectivity(bool isConnected);
    void sendOnlineProcessResult(const std::string& tlv);
    void sendFinalConfirmResult(bool isConfirmed);
    void sendVerifyIDResult(bool isConfirmed);
    void startPinEntry(const platform::Bytes& tlvItems);
    void bypassPinEntry();
    void cancelPinEntry();
    void powerOnIcc();
    void powerOffIcc();
    void sendApdu(const std::string& apdu, long long apduLength);
    void sendApduWithPkcs7Padding(const std::string& apdu);
    // {"data"} or {"encSK", "kcv", "index"}.
    void injectSessionKey(const platform::Dictionary& request);
    void keyExchange(const platform::Bytes& tlvItems);
    void encryptData(const std::string& hex);
    void sendCommand_encryptData(int index);
    void getCAPKList();
    void getCAPKDetail(const platform::Bytes& tlvItems);
    void findCAPKLocation(const platform::Bytes& tlvItems);
    void updateCAPK(const platform::Bytes& tlvItems);
    void sendCommand_updateCAPK(int index);
    void getEmvReportList();
    void getEmvReport(const platform::Bytes& tlvItems);
    void readTerminalSetting(const std::string& tag);
    void updateTerminalSetting(const std::string& tlv);
    void startGetPhoneNumber();
    void cancelGetPhoneNumber();
    void zodeRer0Ota(const std::string& hex);

    // ---- Amounts, amount input and printing (_Amount.cpp)
    // YES when a command was handed to the send engine.
    bool setAmount(const platform::Dictionary& request);
    void cancelSetAmount();
    void enableInputAmount(const platform::Dictionary& request);
    void disableInputAmount();
    void ZR0_sendPrintData(const platform::Value& receipt);
    void ZR0_sendCommand_sendPrintData(int blockNumber);
    void performSelector_onZodeRer0RequestConfirmAmount();
    void triggerCallback_onZodeRer0RequestConfirmAmount();

    // ---- Receive path (_Receive.cpp)
    // Fixed positions of a received payload, read without passing its end.
    class FramePayload {
    public:
        explicit FramePayload(const platform::Bytes& bytes) : bytes_(bytes) {}
        std::size_t size() const { return bytes_.size(); }
        bool has(std::size_t count) const { return bytes_.size() >= count; }
        std::optional<std::uint8_t> byteAt(std::size_t at) const {
            if (at >= bytes_.size()) return std::nullopt;
            return bytes_[at];
        }
        // Up to `count` bytes from `from` (fewer at the end, none past it).
        platform::Bytes range(std::size_t from, std::size_t count = static_cast<std::size_t>(-1)) const;
        const platform::Bytes& bytes() const { return bytes_; }

    private:
        const platform::Bytes& bytes_;
    };
    // One frame handed to its result decoder: the names, the payload after
    // deciphering (and its text), and for a joined reply its joined text.
    struct DecodedFrame {
        std::string row;  // the dispatch row's decoder name
        std::string receivedName;
        std::string sentName;
        int cmdID = 0;
        platform::Bytes payload;
        std::string replyText;
        platform::Bytes receivedPayload;  // as received, before deciphering
    };
    // The dispatch rows, first match wins: the row name and the received
    // names it takes (empty: see the row name).
    struct DispatchRow {
        std::string row;
        std::vector<std::string> names;
    };
    static const std::vector<DispatchRow>& dispatchTable();
    // The row that takes `receivedName` (ID `cmdID`); "" for none.
    static std::string dispatchRowFor(const std::string& receivedName, int cmdID);
    // The result decoders' entry, by the frame's row and name.
    void decodeResult(DecodedFrame frame);
    // Tests of the common path only: with the decoders off each frame is
    // kept (`takeDecodedFrames`) and the exchange ends.
    void setResultDecodersEnabledForTesting(bool enabled);
    std::vector<DecodedFrame> takeDecodedFrames();

    // ---- Result decoders (_EmvResults.cpp, _DeviceResults.cpp)
    // Check-card result number for the reader's byte 0..7; nothing otherwise.
    static std::optional<int> checkCardResultFor(int readerByte);
    // The swiped card's record as the app gets it: without the cardholder
    // name and the track lengths, a 4-character service code cut to its last 3.
    static platform::Dictionary cardDataForApp(const platform::Dictionary& decoded);
    // Display text number for a message number; nothing for no callback.
    static std::optional<int> displayTextFor(int message);
    // Transaction result number for the reader's byte; nothing when unknown.
    static std::optional<int> transactionResultFor(int readerByte);
    // Terminal setting status numbers for the read and update replies.
    static int readSettingStatusFor(int readerByte);
    static int updateSettingStatusFor(int readerByte);
    // The device information of a 0x09 payload; nothing when under 12 bytes.
    std::optional<platform::Dictionary> deviceInfoFromPayload(const platform::Bytes& payload) const;
    // A frame too short for the positions its decoder reads: reset, 59.
    void reportShortFrame(int cmdID);

    static const platform::NamedTaskTable<EmvDevice3_ZROldProtocl_MainController>& namedTasks();
    // Tests only: no delegate, the record as a fresh process has it.
    void resetForTesting();

private:
    EmvDevice3_ZROldProtocl_MainController();
    static EmvDevice3_ZROldProtocl_CmdTempData& data() { return EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance(); }
    void postError(int errorType, const std::string& errorMessage) const;
    void postSessionError(const platform::Dictionary& sessionError) const;
    void postSessionError(int errorType, const std::string& text) const;
    void postBatteryLow(int batteryStatus) const;
    // The chunk or print block `index` (from 1) of `chunks`: 10, count, index, bytes.
    static platform::Bytes chunkPayload(const platform::Array& chunks, int index);
    // Splits hex text into 480-digit chunks; nothing when over 255.
    static std::optional<platform::Array> splitIntoChunks(const std::string& hex);
    void sendCommand(const std::string& cmdName, const platform::Bytes& payload);
    // Receive path steps.
    void handleAck(const FramePayload& payload, const std::string& sentName);
    void handleAcceptedAck(const std::string& sentName);
    void handleRefusedAck(std::uint8_t ackedID, const std::string& sentName);
    // The start-up reply over Bluetooth (YES) or USB (YES, nothing done); NO otherwise.
    bool handleStartUp();
    void handleInit0x51(const platform::Bytes& receivedPayload);
    void handleInit0x53(const std::string& payloadText);
    void handleBlocks(const std::string& receivedName, int cmdID, const platform::Bytes& payload,
                      const std::string& sentName);
    void startWaitTimer(double seconds);
    // Cancels a pending `taskName` on this thread and performs it `seconds` later.
    void performNamedAfter(const char* taskName, double seconds);
    // Decoders.
    void decodeBlockReply(const DecodedFrame& frame);
    void decodeCheckCardResult(const std::string& replyText);
    void decodeApplicationRecord(const std::string& replyText);
    void decodeEmvRequest(const DecodedFrame& frame);
    void decodeEmvResult(const DecodedFrame& frame);
    void decodeSetAmountRequest(const DecodedFrame& frame);
    void decodeDeviceReturnAmount(const DecodedFrame& frame);
    void decodePinResult(const DecodedFrame& frame);
    void decodePhoneNumberOrReferral(const DecodedFrame& frame);
    void decodeDeviceInfo(const DecodedFrame& frame);
    void decodeEncryptData(const DecodedFrame& frame);
    void decodeIccPower(const DecodedFrame& frame);
    void decodeApdu(const std::string& replyText);
    void decodeKeyResult(const DecodedFrame& frame);
    void decodeUpdate0x91(const DecodedFrame& frame);
    void decodeDeviceResult(const DecodedFrame& frame);
    void decodeCapkBlock(const DecodedFrame& frame);
    void decodePrintResult(const DecodedFrame& frame);
    mutable std::mutex decodedMutex_;
    bool decodersEnabled_ = true;
    std::vector<DecodedFrame> decodedFrames_;
    // The command or acknowledgement on the current link.
    void sendOnLink(std::uint8_t cmdID, bool isResend, const platform::Bytes& payload, bool isAck,
                    const std::string& cmdName);
};

}  // namespace trovix
