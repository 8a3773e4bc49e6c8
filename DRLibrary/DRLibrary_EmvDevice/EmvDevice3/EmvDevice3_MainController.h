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

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class EmvDevice3_MainController : public CH3_GenericChannelControllerDelegate,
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
    static void setDebugHook(std::function<void(const std::string&)> hook);

    // ---- Callback record and delivery (_Callback.cpp)
    void TriggerCallback_onEmvDeviceGenericCallback(const platform::Dictionary& record);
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
    void resetEmvDeviceController(bool isResetAll);
    void initAllObject();
    void updateDRProjectSettings();
    void switchAPITo_EmvDevice();
    void clearPrintModeDict();
    void disconnectBTv4AndResetState(const std::string& callFrom);
    void instantStopOtaController();
    void setCallbackType(int);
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

    // ---- CH3_GenericChannelControllerDelegate: the frame intake is built
    // with the receive engine; until then frames and events are not taken.
    void onEvent(int event) override;
    void onAudioStateChange(int audioState) override;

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

    std::weak_ptr<EmvDevice3_MainControllerDelegate> delegate_;
    int controllerState_ = kState_CommLinkUninitialized;  // guarded by the protocol lock
};

}  // namespace trovix
