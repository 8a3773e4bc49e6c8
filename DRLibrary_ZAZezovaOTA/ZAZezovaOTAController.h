// ZAZezovaOTAController: the reader update controller, the one entry point
// for changing a connected reader's firmware, configuration and keys. It
// takes one of eight operations (read, set or list target versions; remote
// key injection, firmware and configuration updates; firmware and
// configuration updates from an encrypted hex image), checks the request,
// prepares its operation record, starts the first step and ends each
// request with exactly one completion callback. Progress and step timeouts
// come through the action timer (derovOTA_Timer); every web step goes
// through the one transport (derovOTA_WebserviceController).
//
// One instance for the process (`sharedController`), which installs itself
// as the card reader layer's update controller when the library loads. It
// is bound to the reader device facade (`setZAZezovaController`), which
// hands it to the protocol controller; reader replies and link events come
// back through EmvDevice3_UpdateControllerLink.
//
// Threads: every event of an operation (the caller's request, a reader
// reply, a web reply, a timeout) runs on the controller's own serial queue,
// one at a time; the public operations post there and return at once.
// Delegate callbacks are posted to the main queue. The settings (delegate,
// facade, debug switch) are guarded by a lock of their own.
//
// The requests carry the vendor and app secrets, an OTA token and the base
// key of an update by hex: none of them reaches a log line, also with the
// debug switch on.
//
// The implementation is split by concern:
//   .cpp            instance, binding, settings, record access, stop and the
//                   link entries
//   _Requests.cpp   the eight operations and their start-up checks
//   _Progress.cpp   progress, the action timer and its timeouts, the
//                   failure exit and the completion callbacks
//   _Commands.cpp   the reader steps: one command record each, in the TLV
//                   or the older one-byte form
//   _Replies.cpp    the reader's replies and the link events
//   _WebSteps.cpp   the web steps and the routing of the service's replies
//   _Sequencer.cpp  the step sequencer: the device-information decisions,
//                   the session, the token decision and the remote firmware
//                   and configuration updates
//   _Flows.cpp      the key injection and the three target-version
//                   operations
//   _UpdateByHex.cpp the image preparation, the compatibility check and
//                   the key loading of an update from a hex image
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_UpdateControllerLink.h"
#include "DRLibrary_ZAZezovaOTA/Encryption/derovOTA_OTAByHexUtility.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_WebserviceController.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerFacade.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerInterface.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_TimerTarget.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Records/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class TaskQueue;
}

namespace trovix {

class derovOTA_DecodedHexClass;

enum ZAZezovaOTAState : std::uint64_t {
    ZAZezovaOTAState_Idle = 0,
    ZAZezovaOTAState_Busy = 1,
};

class ZAZezovaOTAController final : public ZAZezovaOTAControllerInterface,
                                    public EmvDevice3_UpdateControllerLink,
                                    public derovOTA_WebserviceControllerDelegate,
                                    public derovOTA_TimerTarget,
                                    public std::enable_shared_from_this<ZAZezovaOTAController> {
public:
    static std::shared_ptr<ZAZezovaOTAController> sharedController();
    ~ZAZezovaOTAController() override;

    // ---- binding and settings
    void setDelegate(const std::shared_ptr<ZAZezovaOTAControllerDelegate>& delegate) override;
    std::shared_ptr<ZAZezovaOTAControllerDelegate> delegate() const;
    // The driver's facade; false for none.
    bool setZAZezovaController(const std::shared_ptr<ZAZezovaController>& facade) override;
    // Any facade: none, or one that lacks `validateZAZezovaController` or
    // `setOTAController` or refuses this controller's name, gives false and
    // changes nothing; an accepted one gets this controller through
    // `setOTAController` and becomes the bound facade.
    bool setZAZezovaController(const std::shared_ptr<ZAZezovaOTAControllerFacade>& facade);
    // The service base URL of every web request, kept until changed; none
    // keeps the previous one.
    void setOTAServerURL(const std::optional<std::string>& url) override;
    // The same, answering whether a URL was taken (false for none).
    bool setOTAServerURLWithResult(const std::optional<std::string>& url);
    void setDebugLogEnabled(bool enabled) override;
    bool isDebugLogEnabled() const;
    static std::string getApiVersion() { return "1.4.0"; }
    static std::string getApiBuildNumber() { return "175"; }
    ZAZezovaOTAState getZAZezovaOTAState() const;
    // "Success", "SetupError", ... ; another number as its decimal text.
    static std::string getZAZezovaOTAResultString(unsigned result);
    // "Idle", "Busy"; "" for another value.
    static std::string getStateString(std::uint64_t state);

    // ---- operations; each ends with one callback of its own (the table
    // in ZAZezovaOTAOperationRecord.h). Inputs: the remote operations take
    // the texts "vendorID", "vendorSecret", "appID", "appSecret"; setting
    // and listing target versions also "listType" (the number 0 firmware,
    // 1 configuration); the remote updates optionally "otaToken",
    // "forceUpdate", "productionTest1" and, for the configuration,
    // "configType" (1: the TLV configuration). The local updates take
    // "dekBDK" and either "encHex" (the image text) or "encHexFilename" (a
    // file of the bundle folder "bundle", the app's main bundle when none).
    void getTargetVersionWithData(const platform::Dictionary& data) override;
    void setTargetVersionWithData(const platform::Dictionary& data) override;
    void getTargetVersionListWithData(const platform::Dictionary& data) override;
    void startRemoteKeyInjectionWithData(const platform::Dictionary& data);
    void startRemoteFirmwareUpdateWithData(const platform::Dictionary& data) override;
    void startRemoteConfigUpdateWithData(const platform::Dictionary& data);
    void startLocalFirmwareUpdateWithData(const platform::Dictionary& data);
    void startLocalConfigUpdateWithData(const platform::Dictionary& data);

    // Ends the running operation: one "Stopped" (6) through its callback a
    // second later; nothing while idle. Nothing is sent to the reader.
    void stop();
    void pause() {}
    void resume() {}
    bool isRunningOTA() const { return false; }

    // ---- the protocol controller's entries (EmvDevice3_UpdateControllerLink)
    void receiveOTAResponse(const platform::Dictionary& response) override;
    // The link to the reader failed: empties the record and returns to Idle
    // at once, with no web call. A running operation still ends once, with
    // result 3 through its own callback, so that its caller is not left
    // waiting (the facade reports the link failure on its own as well).
    void instantStopOtaAction() override;
    void handleSessionError(const platform::Dictionary& error) override;
    void updateConnectionStatus(const platform::Dictionary& status) override;

    // ---- the transport's entries (derovOTA_WebserviceControllerDelegate)
    void onStartJsonWsEnded() override;
    void onReceiveWsResponse(const platform::Dictionary& responses) override;
    void onReturnConnectionError(const platform::HttpError& error) override;

    // ---- the timer's entry
    bool performTimerOperation(std::string_view name) override;
    static const platform::NamedTaskTable<ZAZezovaOTAController>& namedTasks();

    // ---- internal operations of the update's steps; on the controller's
    // queue
    // Hands one reader command to the facade, with "otaAction" and the
    // default resend entries (4 sends of 8 s) when it has none.
    void sendOTACommand_Internal(platform::Dictionary command);
    void forceDisconnectBT();
    bool hasInternetConnection() const;
    void addOrUpdateCompleteActionData(std::string_view key, const std::optional<platform::Value>& data);
    bool getBoolValueOfCompleteActionData(std::string_view key) const;
    void setBoolValueOfCompleteActionData(std::string_view key, bool value, std::string_view callFrom);
    std::string getOperationCode_UserSelected() const;
    std::optional<std::string> getOperationCode_Current() const;
    std::optional<std::string> getActionCode_Current() const;
    void updateCurrentOtaActionCode(std::string_view stepName);
    void updateCurrent2ndPipelineActionCode(std::string_view stepName);
    // A copy of the operation record.
    platform::Dictionary completeActionDataDict() const;
    bool isStopped() const { return isCalledStop_; }
    float totalOtaProgressPercentage() const { return totalOtaProgressPercentage_; }

    // Progress.
    void triggerOnReturnOTAProgress(float percent);
    void updateOtaProgress(bool completed, std::int32_t blockIndex, std::int32_t totalBlock);
    // The general (G) and key-injection (K) values of a step, by action
    // code and current operation; none where the step sets none.
    struct ProgressValues {
        std::optional<double> general;
        std::optional<double> keyInjection;
    };
    static ProgressValues progressValuesOf(std::string_view actionCode, std::string_view currentOperationCode,
                                           bool completed, std::int32_t blockIndex, std::int32_t totalBlock);

    // The action timer.
    void stopActionTimer();
    void startActionTimer_WS();
    void startActionTimer_FwCmd(std::string_view stepName);
    void startActionTimer_FwCmd(std::string_view stepName, float timeout);
    void handleTimeout_WS(const platform::Value& arming);
    void handleTimeout_FwCmd(const platform::Value& arming);

    // Ends an operation: NotifyTMS for results 3 and 5, the clean-up for
    // every result but 8, then the completion.
    void triggerOnError(unsigned result, const std::string& errorMessage);
    // Posts the callback of `userOtaOperationCode` to the main queue.
    void triggerOnReturnOtaCompleted(unsigned result, const std::string& responseMessage,
                                     const std::string& userOtaOperationCode);
    void clearAllTempDataAndResetState(std::string_view callFrom);

    // The text of a hex image named `fileName` in the bundle folder
    // (`bundlePath`, the app's main bundle when none), carriage returns
    // removed; "" after reporting a read failure.
    std::string getHexFileContentByHexFileName(const std::string& fileName, const std::optional<std::string>& bundlePath);
    const std::string& rawHexFileString() const { return rawHexFileString_; }

    // The first step of every operation: Busy, progress 1.0, the action code
    // "getDeviceInfo", the reader timer and the device-information command.
    void startDeviceInfoStep();
    // NotifyTMS with a status ("aborted", "failed_..."): only when the
    // service gave this operation a token, never for an update by hex.
    void OtaAction_WebService_NotifyTMS(const std::string& status, std::string_view stepName);

    // ---- the reader steps (commands). A step taking `isFirst` starts its
    // transfer at block 1 (YES) or goes on with the next block (NO).
    void OtaAction_FirmwareCmd_ChangeToAcquirerMode();
    void OtaAction_FirmwareCmd_ChangeToNormalMode();
    void OtaAction_FirmwareCmd_ChangeToNormalMode_Completed();
    void OtaAction_FirmwareCmd_KeepFwAlive();
    void OtaAction_FirmwareCmd_GetNumOfCACert();
    void OtaAction_FirmwareCmd_GetCACert(bool isFirst);
    void OtaAction_FirmwareCmd_GetTerminalCert(bool isFirst);
    void OtaAction_ZR0FwCmd_SendVerifyTerminalCertSuccessResult();
    void OtaAction_TLVFwCmd_SendEncK1AndEncK1Hash();
    void OtaAction_ZR0FwCmd_SendEncK1(bool isFirst);
    void OtaAction_ZR0FwCmd_SendEncK1Hash(bool isFirst);
    void OtaAction_ZR0FwCmd_VerifyEncK1Hash();
    void OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash();
    void OtaAction_ZR0FwCmd_GetEncRKEK(bool isFirst);
    void OtaAction_ZR0FwCmd_GetEncRKEKHash(bool isFirst);
    void OtaAction_ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult();
    void OtaAction_FirmwareCmd_GetEncK1();
    void OtaAction_FirmwareCmd_SendRKEKKCV();
    void OtaAction_FirmwareCmd_SetTPEK();
    void OtaAction_FirmwareCmd_SetTMACK();
    void OtaAction_FirmwareCmd_EraseMemory();
    void OtaAction_FirmwareCmd_SendEncFirmware(bool isFirst);
    void OtaAction_FirmwareCmd_SignFirmware();
    void OtaAction_FirmwareCmd_Reboot_ZR0();
    // Update by hex: the image's keys under the reader's KEK.
    void OtaAction_FirmwareCmd_UpdateByHex_SetPLK();
    void OtaAction_FirmwareCmd_UpdateByHex_SetMACK();
    void OtaAction_FirmwareCmd_KeyInjection_GetTSK();
    void OtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV();
    void OtaAction_FirmwareCmd_KeyInjection_GetTMACK(const std::string& keyType);
    void OtaAction_ZR0FwCmd_KeyInjection_CheckTMACKKCV(const std::string& keyType);
    // The key slots by bundle index: 0 PIN, 1 Data, 2 Track, 3 MAC, 4 NFC,
    // 5 Message.
    void OtaAction_FirmwareCmd_KeyInjection_SignDUKPT(int slot);
    void OtaAction_ZR0FwCmd_KeyInjection_InjectKSN(int slot);
    void OtaAction_ZR0FwCmd_KeyInjection_InjectIXEK(int slot);
    void startKeyInjectionCommand();
    void sendNextKeyInjectionCommand();
    bool isRetrievedKsnFromWS(int slot) const;
    platform::Bytes getTlvFormatKeyInjectionData(int slot) const;
    std::string getTlvFormatFWType() const;
    // The older form's command text: command, sub-command, block count,
    // block index, data length, data.
    static std::string OTA_GetZR0Command(const std::string& commandID, const std::string& subCommandID,
                                         int numOfBlock, int blockIndex, int dataLength, const std::string& data);
    // The key set of the image an update by hex installs; its MACK signs the
    // image.
    void setFinalOTAByHexUtility(std::shared_ptr<derovOTA_OTAByHexUtility> keys) { finalOTAByHexUtility_ = std::move(keys); }
    // ---- update from a hex image
    bool isOtaOperation_UpdateByHex() const;
    // Prepares every image of the text into the decoded images; false after
    // reporting the failure.
    bool getHexFileFromBundle(const std::string& hexText);
    // Chooses the first image that fits the reader and sends its info to
    // the reader, or reports why none fits.
    void OtaAction_FirmwareCmd_CheckEncHexInfoString();
    // Whether an image's 2-byte MCU identifier (4 hex digits, or "") fits
    // the reader's; else `error` holds the mismatch text.
    bool isValidMcuInfo(std::string& error, const std::string& twoByteMcuInfoValue) const;
    std::size_t decodedHexImageCount() const { return multipleDecodedHexArray_.size(); }
    // One byte as two upper-case hex digits.
    static std::string hexByte(int value);
    // A value of the image being worked on ("WsData_EncFW", ...).
    std::optional<std::string> getDataFromWsFirmwareDataDict(std::string_view key) const;

    // ---- the reader's replies
    void handleFwCmdData_getDeviceInfo(const platform::Dictionary& response);
    void handleReceivedData_EmvDevice(const platform::Dictionary& tlv);
    void handleReceivedData_ZR0(const platform::Dictionary& response);
    void handleFwCmdData_ChangeMode(const std::string& code, const std::string& mode);
    void handleFwCmdData_GetNumOfCACert(const std::string& code, const std::string& count);
    void handleFwCmdData_GetCACert(const std::string& code, const std::string& block, int idxOfBlock, int numOfBlock);
    void handleFwCmdData_GetTerminalCert(const std::string& code, const std::string& block, int idxOfBlock,
                                         int numOfBlock);
    void sendNextFwBlock(const platform::Dictionary& tlv);
    // The received blocks from `startIndex` on, joined; empties the store.
    // None when an index between is missing.
    std::optional<std::string> getOtaConcatenatedBlockData(int startIndex);

    // A step is done: the step sequencer reports its progress, restarts the
    // action timer and starts the next step or ends the operation; the
    // reply's data where the step has some (the decisions read the record).
    void handleActionCompleted(const std::optional<std::string>& data = std::nullopt);
    // While set, told of every completed step (action code, data) in place
    // of the sequencer: the step tests run one step at a time through it.
    using StepCompletedObserver = std::function<void(const std::string&, const std::optional<std::string>&)>;
    void setStepCompletedObserver(StepCompletedObserver observer);
    // ---- the web steps; each sets its action code and sends one method.
    // The primary ones end the operation with 1 without a network.
    void OtaAction_WebService_Login(const std::string& debugMessage);
    void OtaAction_WebService_CreateSession();
    void OtaAction_WebService_GetOtaToken();
    void OtaAction_WebService_SetTargetVersion_Single();
    void OtaAction_WebService_GetTargetVersion_Multiple();
    void OtaAction_WebService_AuthenticateTerminal();
    void OtaAction_WebService_VerifyEncRKEKHash();
    void OtaAction_WebService_VerifyEncK1();
    void OtaAction_WebService_GetEncFirmware();
    void OtaAction_WebService_GetWorkingKey();
    void OtaAction_WebService_Logout();
    void OtaAction_WebService_Logout(const std::string& loginToken);
    // The second pipeline: sent without waiting, answers change nothing.
    void OtaAction_WebService_QuitSession();
    void OtaAction_WebService_NotifyTMS_Started();
    void OtaAction_WebService_NotifyTMS_Finished();
    void OtaAction_WebService_NotifyTMS_Failed(const std::string& message);
    void OtaAction_WebService_NotifyTMS_Aborted();
    // The "DeviceInfo" member: one JSON object of the reader's, the host's
    // and the SDK's facts.
    std::string getDeviceInfoStringForWS() const;
    std::string getUniqueIdFromDeviceInfoDict() const;
    std::string getKsnFromDeviceInfoDict() const;
    platform::Array getKsnInfos() const;
    std::string getOtaToken_FromWsData() const;
    // "FWID" of a download.
    std::string getDownloadToken() const;
    const platform::Dictionary& tempSendBlockDataDict() const { return tempSendBlockDataDict_; }
    // The outgoing block lists ("Array_EncFW", ...) a prepared image brings.
    void setTempSendBlockData(const std::string& key, platform::Value value) {
        tempSendBlockDataDict_.set(key, std::move(value));
    }
    std::int32_t tempBlockIndex() const { return tempBlockIndex_; }
    void setTempDataIndex(std::int32_t index) { tempDataIndex_ = index; }

    ZAZezovaOTAController(const ZAZezovaOTAController&) = delete;
    ZAZezovaOTAController& operator=(const ZAZezovaOTAController&) = delete;

private:
    ZAZezovaOTAController();
    enum class Request;
    void post(std::function<void()> work);
    void startRequest(Request request, const platform::Dictionary& input);
    // The checks shared by every operation; a failure is reported and ends
    // the request (false).
    bool genericOtaStartUp(Request request, const platform::Dictionary& input, const std::string& operationCode);
    std::shared_ptr<ZAZezovaOTAControllerFacade> facade() const;
    void armActionTimer(float timeout, const char* timeoutOperation);
    void deliverCompletion(unsigned result, const std::string& responseMessage, const std::string& operationCode) const;
    void logOperation(std::string_view name, const std::string& detail = {}) const;
    // Command building shared by the steps.
    void sendTlvCommand(std::string_view stepCode,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& items,
                        std::optional<std::pair<int, float>> resend = std::nullopt);
    void sendTlvCommandBytes(platform::Bytes data, std::optional<std::pair<int, float>> resend = std::nullopt);
    void sendZr0Command(const std::string& command);
    // The operation record's text; none (after failing the operation with
    // the member's name) when the older form needs it and it is missing.
    std::optional<std::string> requireZr0Value(std::string_view key, const std::optional<std::string>& value);
    void startBlockTransfer(bool isFirst, bool emptiesReceived);
    std::string recordText(std::string_view key) const;
    void failFirmwareStep(const std::string& detail);
    StepCompletedObserver stepCompletedObserver_;
    std::shared_ptr<derovOTA_OTAByHexUtility> finalOTAByHexUtility_;
    platform::Dictionary deviceInfoDict() const;
    std::string sessionID() const;
    bool startPrimaryWebStep(std::string_view stepName);
    bool isSecondPipelineRunning() const;
    // The sequencer's dispatch on the completed action; false where the next
    // step runs without the action timer (or nothing follows).
    bool startNextStep(const std::string& completedAction);
    void handleDeviceInfoDecisions(bool isTlvCommandFormat);
    void decideOnOtaToken();
    void takeDownloadedImage();
    bool isSameFirmwareVersion() const;
    bool isSameSettingVersion() const;
    // Clears the operation and reports its success.
    void endOperation(unsigned result, const std::string& message);
    void finishTargetVersionRead();
    void finishSetTargetVersion();
    void finishTargetVersionList();
    void takeWorkingKeys();
    // The hex check step 1.5 s after the mode change; a stop or a newer
    // schedule cancels a pending one.
    void scheduleCheckEncHexInfoString();
    void cancelPendingCheckEncHexInfoString() { ++hexCheckGeneration_; }
    std::atomic<std::uint64_t> hexCheckGeneration_{0};
    std::vector<std::shared_ptr<derovOTA_DecodedHexClass>> multipleDecodedHexArray_;

    std::shared_ptr<platform::TaskQueue> queue_;

    mutable std::mutex settingsMutex_;
    std::weak_ptr<ZAZezovaOTAControllerDelegate> delegate_;
    std::shared_ptr<ZAZezovaOTAControllerFacade> objZAZezovaController_;
    std::atomic<bool> debugLogEnabled_{false};
    std::atomic<std::uint64_t> objZAZezovaOTAState_{ZAZezovaOTAState_Idle};

    // On the controller's queue.
    platform::Dictionary completeActionDataDict_;
    platform::Dictionary tempSendBlockDataDict_;
    platform::Dictionary tempReceivedBlockDataDict_;
    std::int32_t tempBlockIndex_ = 0;
    std::int32_t tempDataIndex_ = 0;
    std::string rawHexFileString_;
    float totalOtaProgressPercentage_ = 0;
    std::int32_t loginCounter_ = 1;
    std::string tempOperationCode_UserSelected_;
    bool isCalledStop_ = false;
    // The timeout armed last (seconds, -1 when disarmed), and a count of
    // armings: a timeout acts only for the arming it was made for.
    float armedTimeout_ = -1;
    std::atomic<std::uint64_t> arming_{0};
};

}  // namespace trovix
