// EmvDevice3_MainController: the controller of the current reader command
// protocol. A request passes the send gate, fills the pending-command record
// (`OutCmdDictionary`, in EmvDevice3_CmdTempData), is enciphered once a
// session is up, split into blocks of the size the reader announced and sent
// on the channel's send-and-decode thread with its per-command timeout and
// resends (timer on the channel's timer thread). A received message is
// checked before it is decoded. Every reader event leaves the controller as
// one callback record (`GenericCallbackDict`), delivered to the delegate (the
// device facade) on the main queue.
//
// The implementation is split by concern:
//   _Callback.cpp  callback record, delivery, record accessors, reports
//   _State.cpp     controller state, resets, device-information tests
//   _Validate.cpp  the check of a received payload command
//   _Send.cpp      send gate, block generator, link dispatch, acknowledgements
//   _Timer.cpp     command timeouts and resends
//   _Operation.cpp the life cycle of a command that expects an answer: its
//                  deadline, what ends it, the answers dropped after it
//   _AppState.cpp  set-up of the channel layer, application background,
//                  release, forwards to the channel utilities
//   _Receive.cpp   the frame intake: channel ACK/NACK, block reassembly,
//                  old-firmware detection, the final timeout of a command
//   _Decode.cpp    the reader message decoder: common path, automatic
//                  acknowledgements, error-status texts, dispatch table
//   _Funnel.cpp    the callback funnel: one "PS_on..." operation per reader
//                  event with its side effects, found by name in one table
//   _Link.cpp      links: audio, start-up, scan/connect, orderly disconnect,
//                  USB refusals, channel and Bluetooth controller events
//   _Init.cpp      the replay of the request deferred until Init
//   _Identity.cpp  the Init result and the identity, power and link replies
//   _Update.cpp    the update pass-through, the hand-offs to the update
//                  controller, the Bluetooth LE write-mode test
//   _LegacyAdapters.cpp  the callbacks of the two legacy controllers,
//                  repacked into callback records
//   _Parsers.cpp   the CAPK and EMV report parsers
//   _ChipCommands.cpp  identity verification, chip card and RUVAZ commands
//   _Keys.cpp      encryption and key-injection commands (their input
//                  helpers in _KeyInput.h)
//   _KeysReply.cpp their key, encryption and integrity replies and the
//                  master-key injection chain
//
// Seams left for the reply families: the decoder's dispatch table is whole
// (every reader name of the command table has its row and family); the
// handler of each family not yet built (`handleReply_*`) ends after the
// common steps. The legacy controllers themselves are reached through
// EmvDevice3_LegacyControllers (the process's own from the start); while
// none is registered a switch records the protocol in `currApiCore` only.
//
// One process-wide instance (`sharedController`), living until the process
// ends. Threads: requests on the caller's thread (normally the main thread);
// transmissions on "sendAndDecodeThread"; timers on "timerThread"; received
// frames on the thread that validated them. The controller state and every
// read-modify-write of the command state take the protocol's one recursive
// lock (EmvDevice3_CmdTempData::mutex()). Delayed self-calls are named tasks
// on the calling thread's queue, cancelled by target and name.
//
// The debug hook (`printDebugMessage`) writes nothing unless a hook is set;
// it is given names, IDs, lengths, block indexes and channel status only,
// never tokens, keys or command data.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv2ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UsbScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_LegacyControllers.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_UpdateControllerLink.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CAPK;
class CH3_GenericChannelController;

// The two legacy delegate interfaces as the protocol controller takes them:
// every operation answered but the reader's advice, log, referral and print
// requests (_LegacyAdapters.cpp).
class EmvDevice3_MainController_LegacyDelegates : public EmvDevice3_ZIOldProtocl_MainControllerDelegate,
                                                  public EmvDevice3_ZROldProtocl_MainControllerDelegate {
protected:
    EmvDevice3_MainController_LegacyDelegates();
};

class EmvDevice3_MainController : public CH3_GenericChannelControllerDelegate,
                                  public CH3_BTv2ScanAndConnectionDelegate,
                                  public CH3_BTv4ScanAndConnectionDelegate,
                                  public CH3_UsbScanAndConnectionDelegate,
                                  public EmvDevice3_BluetoothControllerDelegate,
                                  public EmvDevice3_MainController_LegacyDelegates,
                                  public std::enable_shared_from_this<EmvDevice3_MainController> {
public:
    // Controller states.
    static constexpr int kState_CommLinkUninitialized = 0;
    static constexpr int kState_Idle = 1;
    static constexpr int kState_WaitingForResponse = 2;
    static constexpr int kState_Printing = 3;

    // A first transmission's send budget, and the default reply timeout.
    static constexpr int kDefaultSendCount = 4;
    static constexpr double kDefaultTimeoutSeconds = 2.0;
    // Delay of most reports of a received message.
    static constexpr double kCallbackDelaySeconds = 0.12;
    // Block size over Bluetooth before the reader has announced one.
    static constexpr int kDefaultBluetoothBlockSize = 213;

    // One row of the command timeout table: the commands it covers (empty:
    // every command), an extra condition (none: always), and the timeout and
    // send count it sets (no count: the count in force stays).
    struct TimeoutRow {
        std::vector<std::string> commands;
        std::function<bool(const EmvDevice3_MainController&)> when;
        std::function<double(const EmvDevice3_MainController&)> seconds;
        std::function<std::optional<int>(const EmvDevice3_MainController&)> sends;
    };
    // The first check of a command timer runs this long after its period, so
    // that it finds the period passed.
    static constexpr double kTimerCheckMarginSeconds = 0.001;

    static std::shared_ptr<EmvDevice3_MainController> sharedController();
    ~EmvDevice3_MainController() override;
    EmvDevice3_MainController(const EmvDevice3_MainController&) = delete;
    EmvDevice3_MainController& operator=(const EmvDevice3_MainController&) = delete;

    void setDelegate(std::weak_ptr<EmvDevice3_MainControllerDelegate> delegate);
    std::shared_ptr<EmvDevice3_MainControllerDelegate> delegate() const;

    // ---- Debug hook (writes nothing unless a hook is set)
    static void printDebugMessage(const std::string& line);
    // Whether a hook is set: a caller on a busy path builds its line only then.
    static bool isDebugHookSet();
    static void setDebugHook(std::function<void(const std::string&)> hook);

    // ---- Callback record and delivery (_Callback.cpp)
    // Takes the record: a caller done with it moves it in.
    void TriggerCallback_onEmvDeviceGenericCallback(platform::Dictionary record);
    void TriggerCallback_onEmvDeviceGenericCallback_CurrentThread(const platform::Dictionary& record);
    void TriggerCallback_onEmvDeviceGenericCallback_withDelay(const platform::Value& record);
    void TriggerCallback_onError(int errorType, const std::string& errorMessage);
    void PS_onError(platform::Dictionary record);
    // Clears the session, then reports unless the link mode is unknown.
    void PS_onSessionError(platform::Dictionary record);
    void PS_onSessionInitialized(platform::Dictionary record);
    // Nothing while the product is unknown.
    void PS_onBatteryLow(platform::Dictionary record);
    // The delayed session error of the session utility.
    void triggerCallback_onSessionError(const platform::Dictionary& record);

    static int getDictData_EmvDevice3_GlobalEnum(const platform::Dictionary& record, const std::string& keyName);
    static std::string getDictData_StringData(const platform::Dictionary& record, const std::string& keyName);
    static bool getDictData_NSNumberBoolValue(const platform::Dictionary& record);
    static bool getDictData_BoolValue(const platform::Dictionary& record);
    static long long getDictData_NSNumberIntValue(const platform::Dictionary& record, const std::string& keyName);
    static int getDictData_IntValue(const platform::Dictionary& record, const std::string& keyName);
    static platform::Dictionary getDictData_DictData(const platform::Dictionary& record);
    static platform::Array getDictData_ArrayData(const platform::Dictionary& record);
    static platform::ObjectRef getDictData_NSObject(const platform::Dictionary& record);

    // ---- State (_State.cpp)
    int getEmvDevice3_MainControllerState() const;
    void updateControllerState(const std::string& callFrom, int newState);
    void handleWaitingForResultCmd();
    void handleOutCmdTimeout();
    void ResetTimerAndResetTempData();
    void ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    // Ends an open operation with the reset error, then resets.
    void resetEmvDeviceController(bool isResetAll);
    // Tests only: no operation open, no answer taken as stale, nothing in
    // flight, and the state a fresh process starts in (link uninitialised);
    // the delegates stay. For the end of a test, on its own scheduler.
    void resetForTesting();
    void initAllObject();
    void updateDRProjectSettings();
    void switchAPITo_EmvDevice();
    void clearPrintModeDict();
    void disconnectBTv4AndResetState(const std::string& callFrom);
    void instantStopOtaController();
    // Any argument (callers pass "Generic" or "EmvDevice"): the callback
    // type is 1 whatever is asked.
    void setCallbackType(const platform::Value& type);
    bool isUnknownProduct() const;
    int getApiCoreFormat() const;
    bool isAudioMode() const;
    bool isWaiting0x50Result() const;
    bool is501ToshibaAndIpadPro() const;
    bool is503ToshibaAndIpadPro() const;
    bool isInternalLogEnabled() const { return false; }
    // The first table name with this ID; "0271" and "0273" by the pending
    // host command. Empty when none.
    std::string getCommandNameByCommandID(const std::string& commandID) const;

    // ---- Received payload check (_Validate.cpp)
    platform::Dictionary validatePayloadCommand(const platform::Bytes& payload, bool isEnabledChannelEncryption);
    static platform::Dictionary decodeChannelPayload(const platform::Bytes& payload);
    static std::string getErrorMessage_UnknownStatus(const std::string& tag, const std::string& tagValue);
    static std::string getErrorMessage_MissingMandatoryTag(const std::string& tag);

    // ---- Send engine (_Send.cpp)
    bool isAllowToSendCommand(const std::string& cmdName, const std::string& functionName,
                              const std::optional<platform::Dictionary>& functionInputDict);
    void clearTempCommandDataAndDictionary();
    void generateCommandBlock();
    void generateCommandBlockWithBlockIndex(int blockIndex);
    void sendCommandWithIsResendFlag(bool isResend, bool isDecreaseTotalRemainingSendCount, bool isStartNewTimer,
                                     const std::string& NACKMessage);
    void sendCommandInCurrentCommChannel();
    void generateChannelAck(int channelStatus, int currentBlockIndex, int maxBlockIndex,
                            const std::string& triggerFrom);
    void generateChannelAckWithDelay_NewThread();
    void generateResponseAckWithAckNameWithDelay_NewThread();
    void generateChannelAckWithDelay();
    void generateResponseAckWithAckNameWithDelay();
    void sendAckByAddToThread() {}
    void generateResponseAckWithAckName(const std::string& ackName);
    void sendAckInCurrCommChannel();
    int getCommCmdBlockSizeFromInitResult() const;
    void setLogChannelCommand(bool enable);
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const std::string& value) const;
    std::string encodeTlv(const platform::Dictionary& tags) const;
    std::string getTagIdByTagName(const std::string& tagName) const;
    std::string getTagNameByTagID(const std::string& tagID) const;
    std::string getCurrentTimeString() const;
    // Init and the session request.
    void init0x50(bool isCheckAllowToSend, const std::string& callFrom);
    platform::Bytes getInit0x50Data(bool isWithoutHeader) const;
    void initSession(const std::string& vendorToken);
    bool isRequestingSessionToken(bool isRemoveFlag, const std::string& callFrom);
    void setInit0x50Or0x5001Flag(const std::string& key, bool value, const std::string& callFrom);
    std::optional<bool> getInit0x50Or0x5001Flag(const std::string& key, const std::string& callFrom) const;
    void removeInit0x50Or0x5001Flag(const std::string& key, const std::string& callFrom);

    // ---- Command timeouts and resends (_Timer.cpp)
    static const std::vector<TimeoutRow>& commandTimeoutTable();
    // The table's timeout for a command, and its send count where a row sets one.
    std::pair<double, std::optional<int>> commandTimeoutFor(const std::string& cmdName) const;
    void startCommandTimeoutTimer(const std::string& cmdName);
    void startNewTimer(double seconds, int totalRemainingSendCount, bool isSendNackAfterTimeout,
                       const std::string& triggerFrom);
    void Timer_StartTimerWithMaxResendCount();
    void Timer_CheckAndNotifyTimeout();
    bool Timer_isTimeout();
    void Timer_StopTimer();
    void stopTimerInAllThread();
    void restartAudioAfterTimeout();
    void startCH3_GenericChannelController();
    void BTConnectionRecovery_SetIsEnabled(bool enabled);
    bool BTConnectionRecovery_GetIsEnabled() const;
    int BTConnectionRecovery_GetReconnectCount() const;
    void BTConnectionRecovery_IncrementReconnectCount();
    void BTConnectionRecovery_ResetReconnectCount();
    void performSelector_connectBTv4withUUID();

    // ---- Operation life cycle (_Operation.cpp)
    //
    // A host command that expects an answer is one operation, from its send
    // to its one end: its result, its error, a cancel, a reset or the link's
    // loss. It has a deadline of its own from its first transmission (the
    // command's resend period times its send count; once the reader has
    // accepted a card or PIN wait, that wait's time-out plus 1.5 s), which
    // channel ACKs, display texts, other notices and the blocks of its answer
    // do not touch; at the deadline it ends as a command that got no answer
    // (handleOutCmdTimeout). While it is open the controller state stays
    // WaitingForResponse, so the send gate refuses a second request (a
    // cancel excepted). Once it has ended, its answers are dropped until a
    // later command expects them again. Runs on whichever thread ends it,
    // under the protocol lock.
    enum class OperationWait { None, Card, Pin };
    struct OperationRow {
        const char* command;
        std::vector<const char*> results;   // reader messages that end it
        std::vector<const char*> accepted;  // its acknowledgement before a wait on the cardholder
        OperationWait wait = OperationWait::None;
        // The results are the reader's own requests of the transaction the
        // command starts: after one of them ended it, later ones belong to
        // the transaction and are delivered.
        bool resultsAreRequests = false;
        // A log record: with data (DF7F) it keeps the operation open for
        // another 5.0 s, without it ends it.
        const char* record = nullptr;
    };
    static const std::vector<OperationRow>& operationTable();
    static const OperationRow* operationRow(const std::string& command);
    // What a decoded reader message is to the open operation.
    enum class OperationStep {
        NoOperation,  // none is open: the message ends whatever wait there is
        Ends,         // its result (or error)
        Accepted,     // the reader took it and now waits on the cardholder
        Record,       // one log record of its answer
        Unrelated,    // a notice or request of the reader's own: the wait goes on
        Stale,        // an answer to an operation that has ended: dropped
        Foreign,      // the answer to another command: dropped
    };
    OperationStep operationStepFor(const std::string& name, const platform::Dictionary& tlv) const;
    bool isOperationOpen() const;
    std::string openOperationName() const;
    // Ends the open operation, if any, with error 59
    // "ErrorType_CommError - <reason> (<command ID>)".
    void abandonOpenOperation(const std::string& reason);
    // The deadline's task on the timer thread (the operation's serial number).
    void operationDeadlineReached(const platform::Value& serial);
    static constexpr double kCardWaitGraceSeconds = 1.5;
    static constexpr double kLogRecordWaitSeconds = 5.0;
    static constexpr int kDefaultCardWaitSeconds = 120;
    static constexpr const char* kResetReason = "Reset before the answer";
    static constexpr const char* kLinkLostReason = "Disconnected before the answer";

    // ---- Set-up and application state (_AppState.cpp)
    std::string getApiBuildNumber() const;
    static std::string getControllerStateString(int state);
    void setDetectDeviceChange(bool detect) { detectDeviceChange_.store(detect); }
    bool detectDeviceChange() const { return detectDeviceChange_.load(); }
    // Application notifications (registered by the constructor).
    void WillResignActiveNotification();
    void WillEnterForegroundNotification();
    // Main queue: schedules the background stop, 3.0 s or (after a check-card
    // or start-EMV command) 10.0 s later.
    void performSelector_stopAudioAfterPressedHome();
    void stopAudioAfterPressedHome();
    void stopAudioAfterPressedHome_WithoutBackgroundError();
    void stopAudioInBackgroundAndResetState();
    void stopAudioAutomaticallyInBackground();
    void resetAfterAudioPluggedAndUnplugged();
    void stopAudio();
    void resetSession(bool isTriggerCallback);
    void stopEmvDevice();
    void releaseAudioResource();
    void releaseEmvDevice3_MainController();
    platform::Dictionary decodeTlv(const std::string& hexTlv) const;
    std::string ruvazGetIccData(const std::string& hexTlv) const;
    platform::Dictionary getE0ToE4DecodedTlvDict(const std::string& cmdName, const std::optional<std::string>& tagID,
                                                 const platform::Dictionary& tlvDict) const;
    std::string encrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string encrypt_AES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_AES(const std::string& data, const std::string& keyString, bool isCBC) const;

    // ---- Frame intake (_Receive.cpp): every record of the channel layer,
    // on the thread that validated it.
    void onDataReceived(const platform::Dictionary& dict) override;
    void TriggerCallback_onDetectedLargeTlvData(const platform::Bytes& wholeReceivedData, int currentBlockIndex);
    static std::string getCommandIdBeforeReceivedAllBlocks(const platform::Bytes& wholeReceivedData);
    static std::string getFirstTagIdBeforeReceivedAllBlocks(const platform::Bytes& wholeReceivedData);
    // The Init handshake's replay and the legacy-protocol switches.
    void continuePreviousCommandAfterInit(const std::string& callFrom);
    void switchAPITo_ZodIdiza0();
    void switchAPITo_EmvDevice3_ZROldProtocl_BTv2();
    void switchAPITo_EmvDevice3_ZROldProtocl_USB();
    void switchAPITo_EmvDevice3_ZROldProtocl_BTv4(bool isResetCache, const std::string& callFrom);

    // ---- Reader message decoder (_Decode.cpp)
    // Where a reader message is handled after the common steps.
    enum class ReplyFamily {
        CommonPath,   // handled by the common steps themselves
        CardCheck,    // card check, card data and cancel replies
        EmvDialogue,  // EMV transaction dialogue replies
        Identity,     // reader identity, power and link replies
        Keys,         // key, encryption and integrity replies
        Settings,     // terminal settings, CAPK and EMV report replies
        PrinterNfc,   // printer, NFC, VAS, APDU and LED replies
        NoHandler,    // ends silently after the common steps
    };
    struct DispatchRow {
        const char* name;
        ReplyFamily family;
        bool isIgnored;  // a plain acknowledgement the family takes no action on
    };
    static const std::vector<DispatchRow>& dispatchTable();
    // Received name -> the acknowledgement sent for it before any handling.
    static const std::vector<std::pair<const char*, const char*>>& automaticAckTable();
    void decodeTlvCommandFormat(platform::Dictionary receivedPayloadDict);
    static bool isLastTransactionCommand(const platform::Dictionary& tlvDict);
    static bool getBoolTagValue_DF35_DE(const std::string& value);
    // {"errorType": number, "errorMessage": text}
    static platform::Dictionary decodeErrorStatus_DF822D(const std::string& value,
                                                         const std::optional<std::string>& additionalInfoTagValue);
    // Posts the named funnel operation with the record 0.12 s later on the
    // current thread's queue (cancelled by ResetTimerAndResetTempData).
    void postCallbackWithDelay(const std::string& operationName, platform::Dictionary record);
    // Reply-family handlers (seams: each ends after the common steps until its
    // family is built). They run after the common path: the message is
    // acknowledged, timers are stopped, the state is Idle, DF822D has been
    // taken, and for 0102/0248/0226 with DF8221 "01" the end-of-transaction
    // reset has run. `tlv` maps tag hex to value hex; `record` is the fresh
    // callback record of the message: fill it and post it with
    // `postCallbackWithDelay("PS_on...:", record)` (0.12 s later), or report
    // at once with `TriggerCallback_onError`. Rows marked `isIgnored` never
    // reach a handler.
    void handleReply_CardCheck(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    void handleReply_EmvDialogue(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    void handleReply_Identity(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    void handleReply_Keys(const std::string& name, const platform::Dictionary& tlv, const platform::Bytes& payload,
                          platform::Dictionary record);
    void handleReply_Settings(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    void handleReply_PrinterNfc(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    // The printer, contactless, VAS, APDU and LED replies (_PrinterReplies.cpp).
    void handlePrintDataRequest(const platform::Dictionary& tlv, platform::Dictionary record);
    void handleNfcDetectCardResult(const platform::Dictionary& tlv, platform::Dictionary record);
    void handleVasResult(const platform::Dictionary& tlv, platform::Dictionary record);
    void handleRuvazExchangeApduResult(const platform::Dictionary& tlv, platform::Dictionary record);
    // DF822D's message (DF827F's text in its place when given); empty when
    // neither says anything.
    std::string readerErrorText(const platform::Dictionary& tlv) const;
    // Feature command helpers (_Features.cpp).
    void sendFeatureCancel(const char* cmdName, const std::string& cancelledID, const std::string& functionName);
    bool appendNfcTimeouts(const platform::Dictionary& input, const char* firstKey, platform::Bytes& payload);
    bool refuseOnLegacyFormat();
    bool refuseOnZodIdiza(int format);
    void handleReply_InitResult(const platform::Dictionary& tlv, platform::Dictionary record);

    // ---- Callback funnel (_Funnel.cpp)
    // One row per "PS_on..." operation: "Stop" asks for the background audio
    // stop after delivery, "History" then clears the command history; a row
    // with its own operation does everything itself.
    struct FunnelRow {
        const char* name;
        bool stop;
        bool history;
        void (EmvDevice3_MainController::*operation)(platform::Dictionary);
    };
    static const std::vector<FunnelRow>& funnelTable();
    // Names the record, runs the operation's side effects and hands the
    // record to delivery. A name that is not in the table is logged and
    // dropped.
    void performCallback(const std::string& operationName, platform::Dictionary record);
    void PS_onReturnCheckCardResult(platform::Dictionary record);
    void PS_onReturnMagStripeCardNumber(platform::Dictionary record);
    void PS_onReturnDeviceHere(platform::Dictionary record);
    void PS_onReturnEchoResult(platform::Dictionary record);
    void PS_onReturnCancelCheckCardResult(platform::Dictionary record);
    void PS_onAudioPlugged(platform::Dictionary record);
    void PS_onAudioUnplugged(platform::Dictionary record);
    void PS_onBTConnected(platform::Dictionary record);
    void PS_onBTv2Connected(platform::Dictionary record);
    void PS_onBTv4Connected(platform::Dictionary record);
    void PS_onBTDisconnected(platform::Dictionary record, bool isReset, const std::string& callFrom);
    void PS_onBTv4Disconnected(platform::Dictionary record, bool isReset, const std::string& callFrom);
    void PS_onBTv2Disconnected(platform::Dictionary record);
    void PS_onUsbConnected(platform::Dictionary record);
    void PS_onUsbDisconnected(platform::Dictionary record);
    void PS_onReturnEnableBluetoothByAudioResult(platform::Dictionary record);
    void resetAfterBTDisconnected();
    void OTAController_updateConnectionStatus(const std::string& status);
    void clearBLEAutoConfigDictionary();

    // ==================================================================
    // ---- Host commands and their replies (_Basic.cpp, _CardCommands.cpp,
    // _EmvCommands.cpp, _CardReplies.cpp, _EmvReplies.cpp)
    //
    // Every command operation follows one builder: the send gate with the
    // command name, the operation's own name and its record; the input
    // checks (one error each, nothing sent, the pending command untouched);
    // old firmware forwarded to the legacy controllers; the TLV payload;
    // `clearTempCommandDataAndDictionary`, the pending-command record and
    // `generateCommandBlock`. PIN digits, keys, "pan", online data and card
    // data are never written to the debug hook.

    // Where old-firmware requests go (not owned; none: logged and dropped).
    void setLegacyControllers(std::shared_ptr<EmvDevice3_LegacyControllers> legacy);
    // An operation that passes its own name to the send gate, by that name,
    // with the record the gate stored (the replay after Init). An unknown
    // name is refused (false).
    bool performOperationByName(const std::string& functionName, const std::optional<platform::Dictionary>& input);

    // Product capabilities.
    bool isProductHasLCD() const;
    bool isProductHasKeypad() const;
    int getDefaultValueByProductID_pinEntryKeySource() const;

    // Basic commands (_Basic.cpp).
    bool setAmount(const platform::Dictionary& amountDataDict);
    void cancelSetAmount();
    void forceDisconnectBT();
    void isDeviceHere();
    void getDeviceInfo();
    void getDeviceInfo_Internal();
    // Whether a device-information request may say whose the answer is now.
    bool mayTakeDeviceInfoType();
    // Whether a call the send gate deferred waits for the Init result.
    bool isCallWaitingForInit() const;
    void powerDown();
    void enterStandbyMode();
    void getKsn();
    void getEmvCardData(const std::optional<platform::Dictionary>& input);
    void getEmvCardNumber(const std::optional<platform::Dictionary>& input);
    void getEmvCardBalance(const std::optional<platform::Dictionary>& input);
    void getEmvTransactionLog(const std::optional<platform::Dictionary>& input);
    void getEmvLoadLog(const std::optional<platform::Dictionary>& input);
    void getMagStripeCardNumber();

    // Card and EMV dialogue commands (_CardCommands.cpp).
    void checkCard(const std::optional<platform::Dictionary>& checkCardDataDict);
    void checkCard_Internal(const std::optional<platform::Dictionary>& checkCardDataDict);
    void genericCancel(const platform::Dictionary& input);
    void cancelCheckCard();
    void sendTerminalTime(const std::string& terminalTime);
    void sendTerminalTime_Internal(const std::optional<platform::Dictionary>& input);
    void selectApplication(int applicationIndex);
    void selectApplication_Internal(const std::optional<platform::Dictionary>& input);
    void cancelSelectApplication();
    void startPinEntry(const std::optional<platform::Dictionary>& input);
    void startPinEntry();
    void sendPinEntryResult(const std::string& pin);
    void sendPinEntryResult_Internal(const std::optional<platform::Dictionary>& input);
    void bypassPinEntry();
    void cancelPinEntry();
    void sendFinalConfirmResult(bool isConfirmed);
    void sendFinalConfirmResultWithData(bool isConfirmed, const std::optional<std::string>& data);
    void sendFinalConfirmResult_Internal(const std::optional<platform::Dictionary>& input);
    void sendServerConnectivity(bool isConnected);
    void sendServerConnectivity_Internal(const std::optional<platform::Dictionary>& input);
    void sendOnlineProcessResult(const std::optional<std::string>& tlv);
    void sendOnlineProcessResult_Internal(const std::optional<platform::Dictionary>& input);
    // Global check-card mode (224..232) -> DF0E value; "03" for any other.
    static std::string getCheckCardModeTagValue(const platform::Value* mode);
    // Twelve digits "YYMMDDhhmmss" -> six binary bytes; nothing when the
    // text is not exactly twelve decimal digits.
    static std::optional<platform::Bytes> getTerminalTimeTagValue(const std::string& terminalTime);

    // Start-EMV (_EmvCommands.cpp).
    void startEmvWithData(const std::optional<platform::Dictionary>& emvStartDataDict);
    void startEmv(const std::optional<platform::Dictionary>& emvStartDataDict);
    void startEmv_Internal(const std::optional<platform::Dictionary>& emvStartDataDict);

    // Verification, chip card and RUVAZ (_ChipCommands.cpp); encryption and
    // key injection (_Keys.cpp). PIN digits, the PAN, APDUs and every key value stay out
    // of the debug hook and of error texts; the buffers that held them in
    // the clear are wiped once the command is built.
    void sendVerifyIDResult(bool isSuccess);
    void sendVerifyIDResult_Internal(const std::optional<platform::Dictionary>& input);
    // Options {"samCardSlotNumber": number, optional}.
    void powerOnIcc();
    void powerOnIcc(const platform::Value& input);
    void powerOnIcc_Internal(const std::optional<platform::Dictionary>& input);
    void powerOffIcc();
    // {kEmvDevice3_Wrapper_StringData1: APDU hex, kEmvDevice3_Wrapper_EnumValue1:
    // 5 (as given, with kEmvDevice3_Wrapper_IntValue1 its length) or 6 (PKCS#7)}
    void sendApdu(const platform::Dictionary& input);
    void sendApdu_Internal(const std::optional<platform::Dictionary>& input);
    // {"pin", "pan", "randomNumber", "encPinKey", "encDataKey", "encMacKey"}
    void encryptPin(const platform::Value& input);
    void encryptPinPan(const std::string& pin, const std::string& pan);
    void encryptPin_Internal(const std::optional<platform::Dictionary>& input);
    // The settings record, packed under kEmvDevice3_Wrapper_DictData.
    void encryptDataWithSettings(const platform::Value& input);
    void encryptDataWithSettings_Internal(const std::optional<platform::Dictionary>& input);
    void ruvazExchangeApdu(const platform::Value& input);
    void ruvazExchangeApdu_Internal(const std::optional<platform::Dictionary>& input);
    // {key: [key index, date-time field, APDU]}: one 8234 per entry.
    void ruvazBatchExchangeApdu(const platform::Value& input);
    void ruvazBatchExchangeApdu_Internal(const std::optional<platform::Dictionary>& input);
    // The next entry of the batch, without the send gate; nothing when none
    // is left.
    void sendOneRuvazBatchApduCommand(const std::string& cmdName);
    // The session-key record, packed under kEmvDevice3_Wrapper_DictData.
    void injectSessionKey(const platform::Value& input);
    void injectSessionKey_Internal(const std::optional<platform::Dictionary>& input);
    void disableInjectMasterKey();
    // The master-key record, packed under kEmvDevice3_Wrapper_DictData: an
    // enciphered key with its check value (8044), a prepared key block
    // (8036), or the four steps, from a clear key and the KEK or from the
    // four values {"tsk", "tkek", "tcmack", "keyBundle"}.
    void injectMasterKey(const platform::Value& input);
    void injectMasterKey_Internal(const std::optional<platform::Dictionary>& input);
    // The four steps; each sends the bytes of its value as the whole payload.
    // The first keeps the four values (`injectMasterKeyInputDict`) for the
    // others, which the step replies start.
    void injectMasterKey_SetTSK_Internal(const std::optional<platform::Dictionary>& input);
    void injectMasterKey_SetTKEK_Internal(const std::optional<platform::Dictionary>& input);
    void injectMasterKey_SetTCMACK_Internal(const std::optional<platform::Dictionary>& input);
    void injectMasterKey_InjectKeybundle_Internal(const std::optional<platform::Dictionary>& input);
    // Key, encryption and integrity replies (_KeysReply.cpp); the four step
    // replies read the status byte of the raw payload.
    void handleReply_InjectMasterKeyStep(const std::string& name, const platform::Bytes& payload,
                                         platform::Dictionary record);

    // Reply tables (_CardReplies.cpp, _EmvReplies.cpp).
    static std::string maskedPanFromC4(const std::string& c4);
    static platform::Array decodeApplicationList_DF27(const platform::Bytes& df27);
    // A tag value read as a hex number (up to 8 digits); nothing otherwise.
    static std::optional<long> getHexNumberOfTagValue(const std::string& value);
    // An error of a reply, posted as the message's callback 0.12 s later.
    void postReplyError(int errorType, const std::string& errorMessage);
    // ==================================================================


    // ================================================================
    // Links, Init and reader identity (_Link.cpp, _Init.cpp, _Identity.cpp)
    // ================================================================
    // ---- Communication channel management (_Link.cpp)
    // Delays of the orderly disconnect, the start-up retry and the notices.
    static constexpr double kForceDisconnectCloseDelaySeconds = 0.6;
    static constexpr double kStartUpDelaySeconds = 1.0;
    static constexpr double kNoticeDisconnectDelaySeconds = 1.12;
    bool startAudio();
    void enableRestoreVolumeInBackground(bool enable);
    bool isAudioDevicePlugged() const;
    bool isAllowMicrophoneUsage() const;
    bool isDevicePresent() const;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;
    void onEvent(int event) override;
    void onAudioStateChange(int audioState) override;
    void onBTv2RawDataSent(const platform::Bytes& data) override;
    void onBTv2RawDataReceived(const platform::Bytes& data) override;
    void enableBluetoothByAudio();
    void disableBluetoothByAudio();
    void enableBluetoothByAudio_AutoEnableAudio();
    // {"isEnable": BOOL}
    void enableBluetoothByAudio_Internal(const platform::Value& inputDict);
    void sendStartUpCommand();
    void sendStartUpCommand_WithDelay();
    void startBTScan(const std::vector<std::string>& names, int scanTimeout);
    void scanBTv2(const std::vector<std::string>& names, const std::vector<std::string>& protocols, int scanTimeout);
    void scanBTv4(const std::vector<std::string>& names, int scanTimeout);
    void scanBTv4(const std::vector<std::string>& names) { scanBTv4(names, 120); }
    void stopBTScan();
    void connectBT(const platform::Value& device, int connectTimeout);
    void connectBTv2(const platform::Value& accessory);
    void connectBTWithUUID(const platform::Value& uuid, int connectTimeout);
    void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout);
    void connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral);
    void connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, int connectTimeout);
    void stopScanBTv2(bool isCheck);
    void stopScanBTv2() { stopScanBTv2(false); }
    void stopScanBTv4(bool isCheck);
    void stopScanBTv4() { stopScanBTv4(false); }
    std::string getPeripheralUUID(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    platform::ObjectRef getConnectedEAAccessory() const;
    bool isConnectedBTv2Device() const;
    bool isConnectedBTv4Device() const;
    bool getIsAllowToTriggerOnBTDisconnected() const;
    void setIsAllowToTriggerOnBTDisconnected(bool value);
    static bool isIosVersionLargerOrEqual(const std::string& version);
    void disconnectBTAll_EmvDevice();
    void disconnectBTv2();
    void disconnectBT4_EmvDevice();
    void performSelector_disconnectBTv2AndResetState();
    void performSelector_disconnectBTv4AndResetState();
    void forceDisconnectBT_Internal();
    void connectUsb();
    void disconnectUsb();
    void TriggerCallback_onUsbDisconnected();
    // CH3_UsbScanAndConnectionDelegate
    void onUsbConnected() override;
    void onUsbDisconnected() override;
    void onUsbRemoval() override;
    void onUsbError(int code, const std::string& errorMessage) override;
    // CH3_BTv2ScanAndConnectionDelegate
    void onBTv2ScanTimeout() override;
    void onBTv2DeviceConnected() override;
    void onBTv2DeviceDisconnected() override;
    void onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                 const std::vector<platform::ObjectRef>& foundDevices) override;
    void onBTv2Error(int code) override;
    // CH3_BTv4ScanAndConnectionDelegate
    void onBTv4ScanTimeout(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices,
                           const std::vector<int>& RSSI) override;
    void onBTv4DeviceListRefreshWithDict(const platform::Dictionary& dict) override;
    void onBTv4DeviceListRefresh(const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice,
                                 const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices,
                                 const std::vector<int>& RSSI) override;
    void onBTv4DeviceConnected() override;
    void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Dictionary>& dict) override;
    void onBTv4ReceivedRSSI(int rssi) override;
    void onBTv4WillRestoreState(const platform::Dictionary& dict) override;
    void onBTv4PeripheralRetrievedByUUID(
        const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& list) override;
    void onBTv4Error(int code, const std::string& errorMessage) override;
    void onBTv4RawDataReceived(const platform::Bytes&) override {}
    // EmvDevice3_BluetoothControllerDelegate
    void onBTControllerBTDeviceListRefresh(const platform::Array& devices,
                                           const std::optional<platform::Array>& RSSIs) override;
    void onBTControllerBTConnected(const platform::Value& device) override;
    void onBTControllerBTDisconnected() override;
    void onBTControllerBTScanTimeout() override;
    void onBTControllerBTv2DeviceListRefresh(const platform::Array& devices) override;
    void onBTControllerBTv2Connected() override;
    void onBTControllerBTv2Disconnected() override;
    void onBTControllerBTv2ScanTimeout() override;
    void onBTControllerBTv4DeviceListRefresh(const platform::Array& devices) override;
    void onBTControllerBTv4Connected() override;
    void onBTControllerBTv4Disconnected() override;
    void onBTControllerBTv4ScanTimeout() override;
    void onBTControllerBTv4ConnectTimeout() override;
    void onBTControllerRequestEnableBluetoothInSettings() override;
    void onBTControllerReturnError(int errorType, const std::string& errorMessage) override;
    void onBTControllerRequestPrintDebugLog(const std::string& text) override;

    // ---- Init handshake and replay (_Init.cpp)
    bool isInitSuccess() const;
    // The requests a deferred call may name: method name -> member (the
    // member takes the stored input record, none when the name has no ":").
    using DeferredRequest = void (EmvDevice3_MainController::*)(const platform::Value&);
    static const std::vector<std::pair<const char*, DeferredRequest>>& deferredRequestTable();

    // ---- Reader identity, power and link replies (_Identity.cpp)
    static constexpr int kUsbBlockSize = 50;
    static constexpr int kBTv2BlockSize = 218;
    // {CommCmdBlockSize, CommChannelBlockSize} for an Init result.
    std::pair<int, int> initResultBlockSizes(const platform::Dictionary& tlv) const;
    // ================================================================ end links

    // ================================================================
    // Protocol selection, legacy adapters and the CAPK and EMV report
    // parsers (_Receive.cpp, _LegacyAdapters.cpp, _Parsers.cpp)
    // ================================================================
    // ---- CAPK and EMV report parsers (_Parsers.cpp). Reader TLV as hex
    // text; cut, odd or non-hex input gives what could be read before it.
    // CAPK objects with location, rid and index, one per FF8242 template of
    // FF8241 in order (an index longer than 2 digits keeps its last 2);
    // empty without FF8241.
    platform::Array CAPKUtility_getCAPKListArray(const std::string& tlv) const;
    // The first FF8242 template with tags, all seven fields (an exponent
    // longer than 6 digits keeps its first 6); none without one.
    std::shared_ptr<CAPK> CAPKUtility_getCAPKListDetailObject(const std::string& tlv) const;
    // DF824A, or the empty text.
    std::string CAPKUtility_findCAPKLocationString(const std::string& tlv) const;
    // Report index (DF24) -> AID (9F06) of each FF8240 template that has both.
    platform::Dictionary EmvReportUtility_getEmvReportDict(const std::string& tlv) const;
    // The first CAPK of each location, in order; anything not a CAPK is left out.
    static platform::Array CAPKUtility_filterDuplicatedCAPKListArray(const platform::Array& capks);

    // ---- The legacy read-terminal-setting answer (_Funnel.cpp): {asked tag:
    // value} for status 211, else {asked tag: status}, as the current
    // protocol's read result.
    void PS_onReturnReadTerminalSettingResult_OldProtocol(int status, const std::string& tagValue);

    // ---- Adapters of the ZodIdiza0 controller (_LegacyAdapters.cpp)
    void onZodIdiza0ReturnDebugMessage(const std::optional<std::string>& message) override;
    void onZodIdiza0BatteryLow(int batteryStatus) override;
    void onZodIdiza0Error(int errorType, const std::optional<std::string>& errorMessage) override;
    void onZodIdiza0ReturnDeviceInfo(const std::optional<platform::Dictionary>& deviceInfo) override;
    void onZodIdiza0DeviceHere(bool isHere) override;
    void onZodIdiza0ReturnKsn(const std::optional<platform::Dictionary>& ksnDict) override;
    void onZodIdiza0WaitingForCard() override;
    void onZodIdiza0ReturnCheckCardResult(int result, const std::optional<platform::Dictionary>& cardDataDict) override;
    void onZodIdiza0ReturnCancelCheckCardResult(bool isSuccess) override;
    void onZodIdiza0RequestDisplayText(int displayText) override;
    void onZodIdiza0RequestClearDisplay() override;
    void onZodIdiza0RequestTerminalTime() override;
    void onZodIdiza0RequestSetAmount() override;
    void onZodIdiza0RequestSelectApplication(const std::optional<platform::Array>& applicationList) override;
    void onZodIdiza0RequestPinEntry() override;
    void onZodIdiza0RequestFinalConfirm() override;
    void onZodIdiza0RequestCheckServerConnectivity() override;
    void onZodIdiza0RequestOnlineProcess(const std::optional<std::string>& tlv) override;
    void onZodIdiza0ReturnReversalData(const std::optional<std::string>& tlv) override;
    void onZodIdiza0ReturnBatchData(const std::optional<std::string>& tlv) override;
    void onZodIdiza0RequestVerifyID(const std::optional<std::string>& tlv) override;
    void onZodIdiza0ReturnTransactionResult(int result, const std::optional<platform::Dictionary>& data) override;
    void onZodIdiza0Interrupted() override;
    void onZodIdiza0NoDeviceDetected() override;
    void onZodIdiza0DevicePlugged() override;
    void onZodIdiza0DeviceUnplugged() override;
    void onZodIdiza0ReturnPowerOnIccResult(bool isSuccess, const std::optional<std::string>& ksn,
                                           const std::optional<std::string>& atr, int atrLength) override;
    void onZodIdiza0ReturnPowerOffIccResult(bool isSuccess) override;
    void onZodIdiza0ReturnApduResult(bool isSuccess, const std::optional<std::string>& apdu, int apduLength) override;
    void onZodIdiza0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::optional<std::string>& apdu) override;
    void onZodIdiza0ReturnRuvazExchangeApduResult(const std::optional<std::string>& result) override;
    void onZodIdiza0ReturnRuvazBatchExchangeApduResult(const std::optional<platform::Dictionary>& result) override;
    void onZodIdiza0ReturnEncryptPinResult(const std::optional<std::string>& epb,
                                           const std::optional<std::string>& ksn) override;
    void onZodIdiza0ReturnEncryptDataResult(const std::optional<std::string>& encData,
                                            const std::optional<std::string>& ksn) override;
    void onZodIdiza0ReturnEmvCardDataResult(const std::optional<std::string>& tlv) override;
    void onZodIdiza0ReturnEmvCardNumber(const std::optional<std::string>& cardNumber) override;
    void onZodIdiza0ReturnReadTerminalSettingResult(int status, const std::optional<std::string>& tagValue) override;
    void onZodIdiza0ReturnUpdateTerminalSettingResult(int status) override;
    void onZodIdiza0ReturnCAPKList(const std::optional<platform::Array>& capkList) override;
    void onZodIdiza0ReturnCAPKDetail(const platform::ObjectRef& capk) override;
    void onZodIdiza0ReturnCAPKLocation(const std::optional<std::string>& location) override;
    void onZodIdiza0ReturnUpdateCAPKResult(bool isSuccess) override;
    void onZodIdiza0ReturnEmvReportList(const std::optional<platform::Dictionary>& reportList) override;
    void onZodIdiza0ReturnEmvReport(const std::optional<std::string>& tlv) override;

    // ---- Adapters of the ZodeRer0 controller (_LegacyAdapters.cpp)
    void onZodeRer0ReturnDebugMessage(const std::optional<std::string>& message) override;
    void onZodeRer0BatteryLow(int batteryStatus) override;
    void onZodeRer0Error(int errorType, const std::optional<std::string>& errorMessage) override;
    // The answer to the update's own request goes to the update controller.
    void onZodeRer0ReturnDeviceInfo(const std::optional<platform::Dictionary>& deviceInfo) override;
    void onZodeRer0WaitingForCard(int checkCardMode) override;
    void onZodeRer0ReturnCheckCardResult(int result, const std::optional<platform::Dictionary>& cardDataDict) override;
    void onZodeRer0ReturnCancelCheckCardResult(bool isSuccess) override;
    void onZodeRer0RequestDisplayText(int displayText) override;
    void onZodeRer0RequestClearDisplay() override;
    void onZodeRer0RequestTerminalTime() override;
    void onZodeRer0RequestSetAmount() override;
    void onZodeRer0RequestConfirmAmount() override;
    void onZodeRer0ReturnAmountConfirmResult(bool isConfirmed) override;
    void onZodeRer0ReturnAmount(const std::optional<platform::Dictionary>& amountDict) override;
    void onZodeRer0RequestSelectApplication(const std::optional<platform::Array>& applicationList) override;
    void onZodeRer0RequestPinEntry() override;
    void onZodeRer0ReturnPinEntryResult(int result, const std::optional<std::string>& epb,
                                        const std::optional<std::string>& ksn) override;
    void onZodeRer0RequestFinalConfirm() override;
    void onZodeRer0RequestCheckServerConnectivity() override;
    void onZodeRer0RequestOnlineProcess(const std::optional<std::string>& tlv) override;
    void onZodeRer0ReturnReversalData(const std::optional<std::string>& tlv) override;
    void onZodeRer0ReturnBatchData(const std::optional<std::string>& tlv) override;
    void onZodeRer0RequestVerifyID(const std::optional<std::string>& tlv) override;
    void onZodeRer0ReturnTransactionResult(int result, const std::optional<platform::Dictionary>& data) override;
    void onZodeRer0Interrupted() override;
    void onZodeRer0NoDeviceDetected() override;
    void onZodeRer0DevicePlugged() override;
    void onZodeRer0DeviceUnplugged() override;
    void onZodeRer0ReturnPowerOnIccResult(bool isSuccess, const std::optional<std::string>& ksn,
                                          const std::optional<std::string>& atr, int atrLength) override;
    void onZodeRer0ReturnPowerOffIccResult(bool isSuccess) override;
    void onZodeRer0ReturnApduResult(bool isSuccess, const std::optional<std::string>& apdu, int apduLength) override;
    void onZodeRer0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::optional<std::string>& apdu) override;
    void onZodeRer0ReturnRuvazExchangeApduResult(const std::optional<std::string>& result) override;
    void onZodeRer0ReturnRuvazBatchExchangeApduResult(const std::optional<platform::Dictionary>& result) override;
    void onZodeRer0SessionInitialized() override;
    void onZodeRer0SessionError(const std::optional<platform::Dictionary>& sessionError) override;
    void onZodeRer0ReturnEncryptDataResult(const std::optional<std::string>& encData,
                                           const std::optional<std::string>& ksn) override;
    // A card-number request gets the number of C4 alone.
    void onZodeRer0ReturnEmvCardDataResult(const std::optional<std::string>& tlv) override;
    void onZodeRer0ReturnReadTerminalSettingResult(int status, const std::optional<std::string>& tagValue) override;
    void onZodeRer0ReturnUpdateTerminalSettingResult(int status) override;
    void onZodeRer0ReturnCAPKList(const std::optional<platform::Array>& capkList) override;
    void onZodeRer0ReturnCAPKDetail(const platform::ObjectRef& capk) override;
    void onZodeRer0ReturnCAPKLocation(const std::optional<std::string>& location) override;
    void onZodeRer0ReturnUpdateCAPKResult(bool isSuccess) override;
    void onZodeRer0ReturnEmvReportList(const std::optional<platform::Dictionary>& reportList) override;
    void onZodeRer0ReturnEmvReport(const std::optional<std::string>& tlv) override;
    void onZodeRer0ReturnInjectSessionKeyResult(const std::optional<platform::Dictionary>& result) override;
    void onZodeRer0ReturnKeyExchangeResult(const std::optional<platform::Dictionary>& result) override;
    void onZodeRer0BTv2Connected() override;
    void onZodeRer0BTv4DeviceListRefresh(const std::optional<platform::Array>& devices) override;
    // The bare form is ignored; the other reports the connected peripheral.
    void onZodeRer0BTv4Connected() override;
    void onZodeRer0BTv4Connected(const platform::Value& peripheral) override;
    void onZodeRer0BTv4Disconnected() override;
    void onZodeRer0BTv4ScanTimeout() override;
    void onZodeRer0BTv4ConnectTimeout() override;
    void onZodeRer0RequestEnableBluetoothInSettings() override;
    void onZodeRer0UsbConnected() override;
    void onZodeRer0ReturnEnableInputAmountResult(bool isSuccess) override;
    void onZodeRer0ReturnDisableInputAmountResult(bool isSuccess) override;
    void onZodeRer0ReturnPhoneNumber(int result, const std::optional<std::string>& phoneNumber) override;
    // To the update controller, when one takes it.
    void onZodeRer0ReturnOtaResult(const std::optional<platform::Bytes>& data) override;

private:
    // A repacked legacy callback: to its funnel operation at once, or 0.12 s
    // later as a named task on the current queue (dropped by a reset).
    void adaptLegacyCallback(const char* operationName, platform::Dictionary record, bool isDelayed);
    // Points a legacy controller at this controller and has it take the channel.
    void switchToLegacyController(int apiCoreFormat, const char* apiCore, std::optional<int> delegateSetting,
                                  bool isClearDeviceInfo, const std::string& switchName);
    void PS_onReturnReadTerminalSettingResult_OldProtocol_ByName(platform::Dictionary record);

public:
    // ================================================================ end legacy protocols

    // ================================================================
    // Requests the facade forwards, with their builders in the files named.
    // ================================================================
    // Device features (built, in _Features.cpp).
    void enableInputAmount(const platform::Dictionary& enableInputAmountDict);
    void disableInputAmount();
    void startNfcDetection(const platform::Dictionary& input);
    void stopNfcDetection(const platform::Value& input);
    void nfcDataExchange(const platform::Value& input);
    void controlLED(const platform::Dictionary& input);
    void startGetPhoneNumber();
    void cancelGetPhoneNumber();
    void enableAccountSelection(const platform::Value& input);
    void disableAccountSelection();
    // Configuration (built: _Settings.cpp).
    void readTerminalSetting(const platform::Value& dol);
    void updateTerminalSetting(const platform::Value& tlv);
    void updateTerminalSettings(const platform::Value& tlv);
    void readGprsSettings();
    void updateGprsSettings(const platform::Value& settings);
    void readWiFiSettings();
    void updateWiFiSettings(const platform::Value& settings);
    void readAID(const platform::Value& appIndex);
    void updateAID(const platform::Value& input);
    // Key exchange and integrity check (built: _Capk.cpp).
    void keyExchange(const platform::Value& input);
    void integrityCheck();
    // CAPK, EMV report and prompts (built: _Capk.cpp); printing.
    void getCAPKList();
    void getCAPKDetail(const platform::Dictionary& input);
    void findCAPKLocation(const platform::Value& input);
    void updateCAPK(const platform::Value& capk);
    void removeCAPK(const platform::Value& input);
    void getEmvReportList();
    void getEmvReport(const platform::Value& applicationIndex);
    void displayPrompt(const platform::Dictionary& input);
    void cancelDisplayPrompt();
    void startPrinting(int numOfData, int printNextDataTimeout);
    void sendPrintData(const platform::Value& data);
    // ---- Device features (_Features.cpp): phone number, printing, amount
    // entry, contactless, account selection, LEDs, and the printer command
    // data built by EmvDevice3_PrinterUtility (empty when the builder fails).
    // {NSDataData: one block, IntValue1: its number, IntValue2: the last number}.
    void sendPrintData_Internal(const std::optional<platform::Dictionary>& input);
    bool isPrintingMode() const;
    platform::Bytes getBarcodeCommand(const platform::Value& input) const;
    platform::Bytes getImageCommand(const platform::Value& image) const;
    platform::Bytes getImageCommand(const platform::Value& image, int threshold) const;
    platform::Bytes getUnicodeCommand(const platform::Value& input) const;
    // ---- Configuration commands (_Settings.cpp)
    //
    // Terminal settings, GPRS, Wi-Fi and the AID table. The operations above
    // pack their argument (StringData1, StringData2 for the several-tag
    // write, the record itself) and call these twins, the names the send
    // gate replays after Init.
    void readTerminalSetting_Internal(const std::optional<platform::Dictionary>& input);
    void updateTerminalSetting_Internal(const std::optional<platform::Dictionary>& input);
    void updateGprsSettings_Internal(const std::optional<platform::Dictionary>& input);
    void updateWiFiSettings_Internal(const std::optional<platform::Dictionary>& input);
    void readAID_Internal(const std::optional<platform::Dictionary>& input);
    void updateAID_Internal(const std::optional<platform::Dictionary>& input);
    // The first tag (as given) that may not be read (written), or "" when all may.
    static std::string checkReadWriteTerminalSettingTagIDPermission(const std::vector<std::string>& tags, bool isRead);
    // The fixed value lengths of a one-tag write; a mismatch is reported (52).
    bool isValidTagValueLength(const platform::Dictionary& decodedTlv);

    // ---- CAPK, EMV report, key exchange and integrity commands (_Capk.cpp)
    //
    // {"index"} for the list (USB page start) and a report, {"location"},
    // {"rid", "index"} or {"objCAPK": CAPK} for the keys, {"data"} for the
    // key exchange, {} for the others.
    void getCAPKList_Internal(const std::optional<platform::Dictionary>& input);
    void getCAPKDetail_Internal(const std::optional<platform::Dictionary>& input);
    void findCAPKLocation_Internal(const std::optional<platform::Dictionary>& input);
    // An empty checksum is computed and stored in the key first.
    void updateCAPK_Internal(const std::optional<platform::Dictionary>& input);
    void getEmvReportList_Internal(const std::optional<platform::Dictionary>& input);
    void getEmvReport_Internal(const std::optional<platform::Dictionary>& input);
    void keyExchange_Internal(const std::optional<platform::Dictionary>& input);
    void integrityCheck_Internal(const std::optional<platform::Dictionary>& input);
    // 40 upper-case hex digits: SHA-1 of the bytes of rid, index, modulus, exponent.
    static std::string calculateCapkCheckSum(const CAPK& capk);
    // The hex lengths of the fields present; the first failure is reported (50).
    bool validateCapkInput(const platform::Dictionary& fields);

    // ---- Settings, CAPK and report replies (_SettingsReply.cpp)
    //
    // A DF54/DF55 status byte as a terminal-setting result (211 to 218);
    // -2 when missing; -1 for an unknown byte, reported (56).
    int getEmvDevice3_GlobalEnum_DF54_DF55(const std::string& tag, const std::optional<std::string>& value);
    // Item tag (or "gprs", "ssid", "password", "url", "portNumber") -> status
    // of each item that is a status byte, and kEmvDevice3_Wrapper_EnumValue1:
    // the last one (218 when none).
    platform::Dictionary decodeReadUpdateTerminalSettingE0E1ErrorEnum(const platform::Dictionary& items,
                                                                      bool isReadSetting);
    // {"operator", "apn", "username", "password"}, "" where absent or cut off.
    static platform::Dictionary decodeDF8238Value(const std::string& value);

    // The feature commands a deferred request is replayed by; false for
    // another name.
    bool performFeatureOperationByName(const std::string& functionName,
                                       const std::optional<platform::Dictionary>& input);
    // ---- Update pass-through and the update controller (_Update.cpp)
    //
    // The update controller attaches itself (`setOTAController`); it is told
    // anything only when it is an EmvDevice3_UpdateControllerLink and
    // answers the operation.
    void setOTAController(platform::ObjectRef otaController);
    platform::ObjectRef getOTAController() const;
    // The attached controller as a link; none when nothing (or something
    // else) is attached.
    std::shared_ptr<EmvDevice3_UpdateControllerLink> updateControllerLink() const;
    // Hands a reader answer to the update controller's receiveOTAResponse;
    // false when nobody takes it.
    bool handToUpdateController(const platform::Dictionary& response);
    // `OTACommandDict`: the first of "function", "otaData_ZR0" and
    // "otaData_EmvDevice" present decides; a record with none (or no
    // record) sends nothing.
    void sendOTACommand(const platform::Value& otaCommandDict);
    // One current-protocol update command (0x8300) from an `OTACommandDict`;
    // its name at the send gate is "OTA_Generic_Internal:".
    void OTA_Generic_Internal(const std::optional<platform::Dictionary>& otaCommandDict);
    // {"isRevazoZudavPro": YES, "data": bytes}: the bytes to the printer over
    // Bluetooth classic as they are, in blocks of 218; anything else: nothing.
    void sendBT2DataWithoutCommandProtocol(const platform::Dictionary& input);
    // Reads the CVM result of 9F34; the outcome is not used by anyone.
    void checkPaperSignatureRequired(const std::string& tlv);
    int getApiCallbackFormat() const { return 1; }
    void BluetoothTesting_Internal(const platform::Value&) {}
    // The Bluetooth LE write-mode test run before an update on some tablets.
    static constexpr int kBLEAutoConfigProbeCount = 10;
    static constexpr int kBLEAutoConfigProbeBytes = 512;
    void startBLEAutoConfig();
    void BLEAutoConfig_SendCommand();
    void handleBLEAutoConfigCompleted();
    // Ends a running test with writes without response marked as not
    // working (a probe unanswered or not sent), then hands the kept answer on.
    void finishBLEAutoConfigWithoutResponse();
    // The device-information answers that belong to the update: the probe
    // count of the write-mode test, and the update's own request.
    void handleDeviceInfoAnswer_BLEAutoConfig();
    void handleDeviceInfoAnswer_OTA(const platform::Dictionary& tlv);

    // ---- Facade helpers (_FacadeHelpers.cpp)
    // `GenericFunctionDict`: the request named by kEmvDevice3_Wrapper_FunctionName
    // ("sendApdu" only) with the record; any other name is logged and dropped.
    void genericEmvDeviceFunction(const platform::Dictionary& genericFunctionDict);
    // The communication mode (EmvDevice3_CommunicationMode number).
    int getCurrentCommMode() const;
    bool isSessionInitialized() const;
    // Both do nothing.
    void echo_Internal() {}
    void sendBT4DataWithoutCommandProtocol(const platform::Bytes&) {}

    static const platform::NamedTaskTable<EmvDevice3_MainController>& namedTasks();

private:
    EmvDevice3_MainController();
    std::shared_ptr<CH3_GenericChannelController> channel() const;
    static EmvDevice3_CmdTempData& data() { return EmvDevice3_CmdTempData::sharedInstance(); }
    std::string pendingCommandName() const;
    std::string pendingDeviceInfoType() const;
    // The delivery bookkeeping of one record; false when the record is dropped.
    bool takeCallbackName(const std::string& name, bool isLogged);
    // Named-task forms of the delayed reports.
    void PS_onSessionError_Delayed(const platform::Value& record);
    void PS_onError_Delayed(const platform::Value& record);
    void postAfterOnCurrentQueue(double seconds, std::string_view taskName, platform::Value data);
    // The battery part of the payload check; answers StopAction.
    bool handleBatteryStatus(const std::string& commandID, std::uint8_t status);
    platform::Dictionary validationError(const char* which) const;
    void sendOnLink(const platform::Dictionary& command);
    // Frame intake steps.
    void handleChannelAck(const platform::Dictionary& frame);
    void handleChannelNack(const platform::Dictionary& frame);
    std::optional<platform::Bytes> takeReceivedBlock(const platform::Dictionary& frame);
    bool handleOldFirmwareCommand(const platform::Dictionary& frame);
    void handleCompleteMessage(const platform::Dictionary& frame, const platform::Bytes& message);
    // Funnel helpers.
    void deliverNamed(const std::string& name, platform::Dictionary record);
    void performCallback_Delayed(const platform::Value& data);
    void deliverDisconnectAfterDelay(platform::Dictionary record);
    void PS_onBTDisconnected_ByName(platform::Dictionary record);
    void PS_onBTv4Disconnected_ByName(platform::Dictionary record);
    // Application state.
    void registerApplicationNotifications();
    void cancelBackgroundStops();
    // On the main queue, in the background on audio: full reset and audio
    // stop; with the timeout report, then Idle, audio mode and error 78.
    void stopAudioOnMainQueueIfInBackground(bool isReportingTimeout);

    std::weak_ptr<EmvDevice3_MainControllerDelegate> delegate_;
    int controllerState_ = kState_CommLinkUninitialized;  // guarded by the protocol lock
    std::atomic<bool> detectDeviceChange_{true};
    // True once a timer start was handed to the timer thread and no stop has
    // followed it there: only then has a stop anything to cancel on that
    // thread (see stopTimerInAllThread).
    std::atomic<bool> timerThreadArmed_{true};
    std::vector<std::uint64_t> notificationTokens_;

    // ---- Host commands (private helpers)
    // The builder's last steps: clear the pending record, fill it, send.
    // `waitSeconds`: the card or PIN time-out the request gives the reader.
    void sendHostCommand(const std::string& cmdName, const platform::Bytes& payload,
                         const platform::Dictionary& flags = {}, std::optional<int> waitSeconds = std::nullopt);
    // A time-out of a request as its four digits: a number or a text of
    // digits, 0 to 9999 s; anything else is reported (52 out of range, 53
    // not a number) and answers nothing.
    std::optional<std::string> timeoutDigits(const platform::Dictionary& input, const char* key);
    // Forwards to the legacy controllers; false when none is registered.
    bool forwardToLegacy(const std::string& operation, const platform::Value& input);
    // For a command only the current protocol has: true on it; on a legacy
    // protocol reports 60 "Device not support this function" and answers
    // false; false with no report on a protocol not yet known.
    bool isCurrentProtocolElseRefused();
    void sendEmvCardDataCommand(const std::string& cmdName, const std::string& functionName,
                                const std::optional<platform::Dictionary>& input, bool withSelectTimeout);
    void sendCancel(const std::string& cancelledCmdName, const std::string& functionName);
    // Appends DF8254/5/6; false (and 53 reported) for an odd-length key.
    bool appendEncryptedKeys(const platform::Dictionary& input, platform::Bytes& payload);
    void appendTlv(platform::Bytes& payload, const std::string& tag, const std::string& hexValue) const;
    void appendTlv(platform::Bytes& payload, const std::string& tag, const platform::Bytes& value) const;
    std::shared_ptr<EmvDevice3_LegacyControllers> legacyControllers() const;
    // One step of the master-key injection: the gate, the legacy refusal,
    // the bytes of the record's `valueKey` as the payload.
    void sendInjectMasterKeyStep(const char* cmdName, const char* functionName, const char* valueKey,
                                 const std::optional<platform::Dictionary>& input);
    // Error 60 "Device not support this function" for a request the legacy
    // firmware lacks.
    void reportNotSupported();

    void handleCheckCardResult(const platform::Dictionary& tlv, platform::Dictionary record);
    void handleGenericCancelResult(const platform::Dictionary& tlv, platform::Dictionary record);
    platform::Dictionary buildCardData(const platform::Dictionary& tlv) const;
    void handlePinEntryResult(const platform::Dictionary& tlv, platform::Dictionary record);
    void handleTransactionResult(const platform::Dictionary& tlv, platform::Dictionary record);
    void handleAmountResult(const platform::Dictionary& tlv, platform::Dictionary record);
    // Settings and CAPK helpers (_Settings.cpp, _Capk.cpp, _SettingsReply.cpp).
    void sendSettingsRead(const char* cmdName, const char* functionName, const char* dol);
    void sendCapkCommand(const char* cmdName, const std::string& legacyOperation, const platform::Bytes& payload,
                         bool legacyTakesData);
    void handleReadSettingsReply(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    void handleReadAidReply(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    void handleUpdateSettingsReply(const std::string& name, const platform::Dictionary& tlv,
                                   platform::Dictionary record);
    void handleCapkReply(const std::string& name, const platform::Dictionary& tlv, platform::Dictionary record);
    // The payload of the settings-family message being handled, as hex (decoding thread).
    std::string replyPayloadHex_;
    std::weak_ptr<EmvDevice3_LegacyControllers> legacy_;
    platform::ObjectRef otaController_;  // guarded by the protocol lock

    // ---- Operation life cycle (_Operation.cpp), guarded by the protocol lock
    struct Operation {
        std::uint64_t serial = 0;  // 0: none open
        const OperationRow* row = nullptr;
        std::string name;
        std::string id;
        std::optional<int> waitSeconds;  // the card or PIN time-out of the request
        bool accepted = false;           // the reader took it (a card or PIN wait, log records)
        bool deadlineArmed = false;
        bool sent = false;  // its first transmission went out (the deadline counts from there)
    };
    enum class Transmission { None, Command, Acknowledgement };
    // At the first send of a command: opens its operation when it expects an
    // answer, after ending one still open (a cancel replaces what it cancels).
    void openOperation();
    // Ends the open operation without a report; its answers become stale.
    void endOperation(bool isAnswered);
    void armOperationDeadline(double seconds);
    // The deadline of the command's own resends, from now.
    void armOperationDeadlineForSends();
    void armOperationDeadlineAtFirstSend();
    void renewOperationDeadline(OperationStep step);
    void noteTransmission(Transmission kind);
    // Whether a channel NACK (ACK) from the reader concerns the command in
    // flight; whether a command is pending at all (its operation is open, or
    // it expects no answer and its frame is not acknowledged yet).
    bool isNackForCommandInFlight() const;
    bool isCommandPending() const;
    bool isAckForBlockInFlight(int block) const;
    Operation operation_;
    std::uint64_t lastOperationSerial_ = 0;
    std::vector<std::string> staleAnswers_;
    Transmission lastTransmission_ = Transmission::None;
    bool awaitingChannelAck_ = false;
    std::optional<int> nextOperationWaitSeconds_;
};

}  // namespace trovix
