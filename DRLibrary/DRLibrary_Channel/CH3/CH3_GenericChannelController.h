// CH3_GenericChannelController: the one object through which every protocol
// controller reaches the card reader's link. The current-protocol controller,
// the two legacy controllers and the device facade hand it commands to send,
// ask it about the link, and receive from it, through its delegate, every
// frame the reader sends and every link event.
//
// It owns the frame builder (with the settings of the current reader family,
// chosen by the DRProjectCode), the frame validator, the audio link (through
// CH3_AudioLink), and two worker threads with run loops: "timerThread", on
// which the protocol controllers run their command timers, and
// "sendAndDecodeThread", on which commands are framed and sent and Bluetooth
// input is put together into frames and decoded. It forwards Bluetooth
// classic operations to the accessory link (CH3_AccessoryLink) and Bluetooth
// LE operations to CH3_BT4_GenericBTv4Controller, and relays their events to
// the Bluetooth classic and Bluetooth LE scan-and-connection delegates. It
// also offers its callers the frame checks, TLV and card-data decoders and
// plain conversions of the toolkit classes under their own names.
//
// One process-wide instance (`sharedController`), made on first use and
// living until the process ends; the worker threads start with it and never
// stop. Threads that enter: the main thread (facade and protocol controller
// calls, audio answers for codes 7 and 13, Bluetooth LE connection events for
// codes other than 11 and 12), the send-and-decode thread (sends, Bluetooth
// framing and decoding), the timer thread, the Bluetooth LE central's queue
// and the accessory session's thread (link events and raw input). Shared
// state is guarded by the controller's lock, never held while it calls out;
// checking and delivering one frame is serialised, and delegates are called
// on the thread that checked the frame.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AccessoryLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AudioLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2ControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4ControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv2ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UsbScanAndConnectionDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Records/Hex.h"
#include "Platform/Logging/Log.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/TaskQueue.h"
#include "Platform/Records/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovix {

class CH3_BT4_GenericBTv4Controller;
class CH3_CommandFormatBuilder;
class CH3_ValidateSignalResult;

class CH3_GenericChannelController : public CH3_BT4_GenericBTv4ControllerDelegate,
                                     public CH3_BT2_GenericBTv2ControllerDelegate,
                                     public std::enable_shared_from_this<CH3_GenericChannelController> {
public:
    using PeripheralList = std::vector<std::shared_ptr<platform::BluetoothPeripheral>>;
    using AudioLinkProvider = std::function<std::shared_ptr<CH3_AudioLink>()>;
    using AccessoryLinkProvider = std::function<std::shared_ptr<CH3_AccessoryLink>()>;

    static constexpr const char* kTimerThreadName = "timerThread";
    static constexpr const char* kSendAndDecodeThreadName = "sendAndDecodeThread";
    // Command history: the list is trimmed once it holds more than this many
    // records, keeping the newest kCommandHistoryKept.
    static constexpr std::size_t kCommandHistoryLimit = 199;
    static constexpr std::size_t kCommandHistoryKept = 100;

    // ---- Life cycle and threads
    static std::shared_ptr<CH3_GenericChannelController> sharedController();
    ~CH3_GenericChannelController() override;
    CH3_GenericChannelController(const CH3_GenericChannelController&) = delete;
    CH3_GenericChannelController& operator=(const CH3_GenericChannelController&) = delete;

    // Where the audio and Bluetooth classic links come from; set before the
    // controller is first used (the audio link is taken at every rebuild of
    // the child objects). Empty: no such link.
    static void setAudioLinkProvider(AudioLinkProvider provider);
    static void setAccessoryLinkProvider(AccessoryLinkProvider provider);
    static bool hasAudioLinkProvider();
    // Takes a link from the provider when the controller holds none and its
    // audio resources are not released: the provider came after the child
    // objects were built (the first start of audio installs it). The frame
    // builder's settings reach the link at the next start.
    void attachAudioLink();

    // Runs the operation `selectorString` of `target` on the named thread,
    // queued behind everything already there, without waiting:
    // "timerThread" names the timer thread, every other name the
    // send-and-decode thread. Only names in the target class's task table are
    // run; any other is refused (false) and logged.
    template <platform::NamedTaskTarget T>
    bool addToThread(T& target, std::string_view threadName, std::string_view selectorString,
                     platform::Value data = {});
    template <platform::NamedTaskTarget T>
    bool addToThread(const std::shared_ptr<T>& target, std::string_view threadName, std::string_view selectorString,
                     platform::Value data = {});
    const std::shared_ptr<platform::TaskQueue>& timerThread() const { return timerThread_; }
    const std::shared_ptr<platform::TaskQueue>& sendAndDecodeThread() const { return sendAndDecodeThread_; }
    bool isKeepThreadAlive() const { return true; }
    void stopAllThread() {}

    void initAllObject();
    void initAndSetupChildController();
    void setDelegate(std::weak_ptr<CH3_GenericChannelControllerDelegate> delegate);
    std::shared_ptr<CH3_GenericChannelControllerDelegate> delegate() const;
    void setBTv2ScanAndConnectionDelegate(std::weak_ptr<CH3_BTv2ScanAndConnectionDelegate> delegate);
    void setBTv4ScanAndConnectionDelegate(std::weak_ptr<CH3_BTv4ScanAndConnectionDelegate> delegate);
    void setUsbScanAndConnectionDelegate(std::weak_ptr<CH3_UsbScanAndConnectionDelegate> delegate);
    void releaseSharedController();
    void releaseAudioResource();
    void releaseBTv2Resource();
    void releaseBTv4Resource();

    // ---- Project settings
    void setDRProjectCode(int code, const std::optional<platform::Dictionary>& optionDict);
    void setDRProjectCode(int code);
    void updateDRProjectSettings(const std::optional<platform::Dictionary>& optionDict);
    void updateDRProjectSettings();
    void setInputFrequency(int bitsPerSecond);
    void setOutputFrequency(int bitsPerSecond);
    int getOutputFrequency() const;
    void setOutputVolume(double volume);
    void setAudioOutputFrequency(float bitsPerSecond);
    void setBatchMode(int mode);
    void enableRestoreVolumeInBackground(bool enable);
    void setSubProtocol(int version);
    void setCmdSetDictForValidation(const platform::Dictionary& dict);
    void setCmdSetDictForValidation(std::shared_ptr<const platform::Dictionary> dict);
    bool isOldCommandProtocolPrefix(const platform::Bytes& data) const;
    // The frame builder, which holds the project settings, and the frame
    // validator (never null; new ones after every rebuild of the child objects).
    std::shared_ptr<CH3_CommandFormatBuilder> objCommandFormatBuilder() const;
    std::shared_ptr<CH3_ValidateSignalResult> objValidateSignalResult() const;

    // ---- Audio link
    bool startCH3_GenericChannelController();
    void stopCH3_GenericChannelController();
    void stopPlayerAndRecorderAndReset();
    void clearChildControllerTempData();
    void forceResetIsStartedAudioPlayerAndRecorder();
    void startPowerSignal();
    void stopPowerSignal();
    bool isPassedSignalGenerateChecking();
    void setDetectDeviceChange(bool detect);
    bool isDevicePresent();
    bool isAllowMicrophoneUsage();
    bool IsOtherAudioIsPlaying();
    void hideSystemVolumePopupAndSaveCurrentVolume();
    void showSystemVolumePopupAndRestoreVolume();
    double getSignalPlayingTime() const;
    double receivedFrequency() const;
    int audioState() const;
    int objDRProjectCode() const;
    bool isReleasedAudioResource() const;
    bool detectDeviceChange() const;
    bool isStartedAudioPlayerAndRecorder() const;

    // Audio reports (the audio side and the controller itself).
    void TriggerCallback_AudioStateChange(int value);
    void TriggerCallback_DeviceDetection(int value);
    void TriggerCallback_AudioError(int event);
    void KvoResultHandler_AudioController();
    void decoderStateChangeHandler_SignalStart();
    void decoderStateChangeHandler_SignalEnd();
    void performInMainThread_SignalStart();
    void performInMainThread_SignalEnd();

    // ---- History and debug
    platform::Array commandHistory() const;
    void setCommandHistory(platform::Array history);
    void clearCommandHistory();
    bool isEnableCommandHistory() const;
    void setIsEnableCommandHistory(bool enable);
    // Debug texts of the last frame sent and received. They may hold card
    // data, keys or a vendor token in clear: never written to a log.
    std::string getDebugHexString_SendByte() const;
    std::string getDebugHexString_ReceivedByte() const;
    std::string getCH3_GenericChannelControllerVersion() const;
    std::string getAudioEngineVersion() const;
    std::string getAudioDecoderVersion() const;

    // ---- Small helpers
    static platform::Array getNoDuplicatedValueArray(const platform::Array& list);
    std::string appendZeroPadding(const std::string& hex) const;
    std::string appendPKCS7Padding(const std::string& hex) const;
    bool getBuildSetting_EnabledAudio() const { return true; }
    bool getBuildSetting_EnabledBTv2() const { return true; }
    bool getBuildSetting_EnabledBTv4() const { return true; }
    // The protocol controller handles the app's background transitions itself.
    void addObserver_WillResignActiveNotification() {}
    void addObserver_WillEnterForegroundNotification() {}
    void Notif_WillResignActive() {}
    void Notif_WillEnterForeground() {}

    // ---- Frame checks, TLV, card data and conversions: thin forwards to
    // CH3_FrameChecks, CH3_TlvCodec, CH3_TrackDataDecoder (with this
    // controller's project code) and CH3_UtilityController, which tell each
    // operation's rules. Any thread.
    std::uint8_t CalculateCrc8(const platform::Bytes& data) const;
    bool isChecksumValid_Crc8(const platform::Bytes& data, std::uint8_t cChecksum) const;
    bool validateSpCrc(const platform::Bytes& data) const;

    platform::Dictionary convertTlvUnsignedCharDataToDict(const platform::Bytes& data, std::size_t tlvLength,
                                                          int returnDictFormat) const;
    platform::Dictionary convertTlvUnsignedCharDataToDict(const platform::Bytes& data, std::size_t tlvLength) const;
    platform::Dictionary convertTlvHexStringToDict(const std::string& hex) const;
    platform::Dictionary convertTlvDataToDict(const platform::Bytes& data) const;
    platform::Dictionary convertTlvToDict(const platform::Dictionary& record) const;
    std::string filterTlv(const std::string& hex, const std::vector<std::string>& includeTags) const;
    platform::Array convertTlvHexStringToArrayOfDict(const std::string& hex) const;
    std::string convertTlvDictToHexString(const platform::Dictionary& tags) const;
    platform::Dictionary convertTagArrayToDolData(const std::vector<std::string>& tags,
                                                  bool isRequireTagValidation) const;
    const platform::Dictionary& getCustomTagDict() const;
    platform::Dictionary decodeTlv(const std::string& hex) const;
    platform::Dictionary decodeTlv_AID(const std::string& hex) const;

    // The card-data record of a track-data packet, read under the current
    // project code; nothing for an unknown format.
    std::optional<platform::Dictionary> decodeTrackDataPacketFormat(const platform::Bytes& packet) const;
    platform::Dictionary decodeTrackDataPacketFormat_0x65(const platform::Bytes& packet) const;
    platform::Dictionary decodeTlv_FID65_CSwiper(const platform::Bytes& data) const;
    platform::Bytes getTempData1(const std::string& hex) const;
    platform::Bytes getTempData2(const platform::Bytes& data) const;
    platform::Bytes getTempData3(const platform::Bytes& data) const;

    // Unlike CH3_UtilityController's, this form does not trim blanks first.
    platform::Bytes hexStringToBytes(const std::string& text) const;
    std::uint8_t hexStringToUnsignedChar(const std::string& text) const;
    platform::Bytes hexStringToUnsignedCharArray(const std::string& text) const;
    std::uint32_t hexStringToInt(const std::string& text) const;
    std::string asciiStringToHexString(const std::string& text) const;
    std::string hexStringToAscii(const std::string& hex) const;
    std::string nsDataToHexString(const platform::Bytes& data) const;
    int indexOf(const std::string& part, const std::string& originalString) const;
    platform::Bytes convertIntTo2ByteData(int value) const;
    std::string convertIntTo2ByteString(int value) const;
    std::string convertIntToByteString_OneDigitToOneByte(const std::string& digits) const;
    std::vector<std::string> splitHexStringIntoXbyteArray(const std::string& hex, int splitSize) const;
    std::vector<platform::Bytes> splitNSDataIntoXbyteArray(const platform::Bytes& data, int splitSize) const;
    std::string convertUnsignedCharArrayToString(const platform::Bytes& data, int dataLength) const;
    bool isValidSubstringRange(long long length, long long fromIdx, long long subLength) const;
    bool isContainString(const std::string& text, const std::string& containString) const;
    int countOccurencesOfString(const std::string& text, const std::string& searchString) const;
    std::uint8_t convertBitStringToUnsignedChar(const std::string& bits) const;
    std::string getChannelStatusDesc(int status) const;

    // The mapping-byte payload of the legacy protocols (CH3_MappingByteFormat);
    // a value past the end of a decoded payload is logged.
    platform::Bytes buildMappingByteCommandFormat(const platform::Array& items, bool isRequireAck) const;
    std::optional<platform::Dictionary> decodeMappingByteCommandFormat(
        const platform::Bytes& data, const platform::Array& dataKeyAndLengthArray) const;

    // ---- Bluetooth classic, forwarded to the accessory link
    bool isConnectedBTv2Device() const;
    bool isConnectedBTv2DeviceWithProtocolOfDEROV() const;
    void closeBTv2SessionAndReset();
    void stopScanBTv2();
    platform::ObjectRef getConnectedEAAccessory() const;
    void scanBTv2Device(const std::vector<std::string>& names, const std::vector<std::string>& protocols,
                        int pollingTimeout);
    void connectBTv2(const platform::Value& accessory);

    // ---- Bluetooth LE, forwarded to the link controller
    bool isConnectedBTv4Device() const;
    bool isBTv4DeviceConnected() const;
    bool isFoundCharacteristic_SendDataWithoutResponse() const;
    bool isConnectingPeripheral() const;
    bool isBluetoothEnabled() const;
    bool isBTv4Unsupported() const;
    bool isCBCentralManagerStatePoweredOff() const;
    void stopScanBTv4();
    void clearFoundPeripherals();
    void readRssiOfConnectedDevice();
    std::shared_ptr<platform::BluetoothPeripheral> getConnectedPeripheral() const;
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    std::optional<PeripheralList> retrievePeripheralsWithUUID(const std::string& identifier);
    std::optional<PeripheralList> retrieveConnectedPeripheralsWithServices(const std::string& serviceUUID);
    void disconnectBT4_CH();
    int getCBCentralManagerState() const;
    void scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI, float refreshInterval);
    void scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI);
    void connectBTv4(const platform::Value& peripheral);
    void connectBTv4(const platform::Value& peripheral, int connectTimeout, int characteristicNotFoundTimeout);
    void selectWriteWithOrWithoutResponse(bool withResponse);
    void setDelayForWriteWithoutResponse(double seconds);
    void setBleSubDataSize(int size);
    static int subDataSizeInBle();
    static int writeResponseMode();

    // ---- USB: no USB link exists
    bool isConnectedUsbDevice() const { return false; }
    bool isConnectedUsbDevice_ZR1() const { return false; }
    bool isUsingUsbHidDriver() const { return false; }
    void connectUsb() {}
    void disconnectUsb(bool) {}

    // ---- Receive paths
    // Bluetooth input of project codes 7 and 13 is put together into frames
    // on the send-and-decode thread and checked there. The start-up answer
    // is recognised only where a new frame may begin, byte for byte: at the
    // start of a piece while nothing is being put together it is checked at
    // once, on the link's own thread; after a frame in the same piece, or
    // when it comes in pieces, the reassembly finds it, on the send-and-decode
    // thread. Under code 13 a stuffed legacy answer to the Init "P" ends at its
    // first BB that no CC escapes, and a partial frame is forgotten after 1.4 s
    // without input; under code 7 an unfinished frame after a complete one
    // stays buffered for the pieces to come.
    void handleAnalyseByteStuffingData_AABB(const platform::Value& data);
    void handleAnalyseByteStuffingData_C11(const platform::Value& data);
    void validateByteStuffingForBT_AABB();
    static bool validateHeaderForBT(const std::string& hex);
    static bool validateFooterForBT(const std::string& hex);
    void clearTempReceivedBTData();
    void cleartempReceivedLevel2_BTData();
    void clearTempReceivedBTDataAfterDelay();
    void validateByteStuffing_C08(const platform::Bytes& data);
    void validateSignalResult(int length, const platform::Bytes& data, bool isBTv2Data);
    int validateSignalResult_C11(const platform::Bytes& data, bool isBTv2Data);
    void KvoResultHandler_ValidateSignalResult();
    platform::Dictionary getChannelData_C11(const platform::Dictionary& commandDict);
    platform::Bytes tempReceivedBTData() const;
    bool isWritingValueBlock() const { return isWritingValueBlock_; }

    // ---- Send paths
    void GenerateAudioCommand(const platform::Dictionary& commandDict);
    void GenerateCommand(std::uint8_t cmdID, bool isResend, const platform::Bytes& dataOut, int commandFormat,
                         const platform::Dictionary* commandDataDict);
    void GenerateCommand(std::uint8_t cmdID, bool isResend, const platform::Bytes& dataOut);
    void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, std::uint8_t cCmdId, bool isResend,
                                     const platform::Bytes& dataOut);
    void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, std::uint8_t cCmdId, bool isResend,
                                     const platform::Bytes& dataOut, int commandFormat);
    void GenerateTone_Frequency(double frequency, double playTimeInSecond);
    void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                double playTimeInSecond2);
    void sendBTv2Data(const platform::Dictionary& commandDict);
    void sendBTv2Data_OldCmdFormat(const platform::Dictionary& legacyDict);
    void sendBTv2DataByBlock(const platform::Bytes& data, int blockSize, float sendNextBlockDelay);
    void performSelector_sendBTv2Data(const platform::Value& data);
    void sendBTv4Data(const platform::Dictionary& commandDict);
    void sendBTv4Data(std::uint8_t cmdID, bool isResend, const platform::Bytes& dataOut, int commandFormat,
                      bool isWithResponse, const platform::Dictionary* commandDataDict);
    void sendBTv4Data(std::uint8_t cmdID, bool isResend, const platform::Bytes& dataOut);
    void sendUsbData(const platform::Dictionary& commandDict);
    void sendUsbData(std::uint8_t cmdID, bool isResend, const platform::Bytes& dataOut, int commandFormat,
                     bool isWithResponse, const platform::Dictionary* commandDataDict);

    static const platform::NamedTaskTable<CH3_GenericChannelController>& namedTasks();

    // ---- CH3_BT4_GenericBTv4ControllerDelegate (the Bluetooth LE link)
    void onBTv4ScanTimeout(const PeripheralList& foundDevices, const std::vector<int>& RSSI) override;
    void onBTv4DeviceConnected() override;
    void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Dictionary>& dict) override;
    void onBTv4DeviceDisconnected(const std::string& peripheralUUID) override;
    void onBTv4DataReceived(const platform::Bytes& data) override;
    void onBTv4RawDataReceived(const platform::Bytes& data) override;
    void onBTv4Error(int code, const std::string& errorMessage) override;
    void onBTv4DeviceListRefreshWithDict(const platform::Dictionary& dict) override;
    void onBTv4DeviceListRefresh(const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice,
                                 const PeripheralList& foundDevices, const std::vector<int>& RSSI) override;
    void onBTv4ReceivedRSSI(int rssi) override;
    void onBTv4DidWriteValue() override;
    void onBTv4DidUpdateState(int state) override;
    void onBTv4WillRestoreState(const platform::Dictionary& dict) override;
    void onBTv4PeripheralRetrievedByUUID(const PeripheralList& list) override;

    // ---- CH3_BT2_GenericBTv2ControllerDelegate (the Bluetooth classic link)
    void onBTv2ScanTimeout() override;
    void onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                 const std::vector<platform::ObjectRef>& foundDevices) override;
    void onBTv2DeviceConnectedAndOpenedSession() override;
    void onBTv2DeviceDisconnected() override;
    void onBTv2RawDataSent(const platform::Bytes& data) override;
    void onBTv2RawDataReceived(const platform::Bytes& data) override;
    void onBTv2DataReceived(const platform::Bytes& data) override;
    void onBTv2Error(int code) override;

private:
    // One checked frame's result, handed to the delegate.
    struct Delivery {
        int state = 0;
        std::uint8_t cmdID = 0;
        std::uint8_t resendByte = 0;
        platform::Bytes result;
        // The validator's record, shared (it does not change once set).
        std::shared_ptr<const platform::Dictionary> dict;
    };
    static constexpr const char* kTask_AABBCheck = "validateByteStuffingForBT_AABB";
    static constexpr const char* kTask_ClearBTData = "clearTempReceivedBTData";

    CH3_GenericChannelController();
    void start();
    void startTask();  // startCH3_GenericChannelController as a named task
    std::shared_ptr<CH3_AudioLink> audioLink() const;
    std::shared_ptr<CH3_AccessoryLink> accessoryLink() const;
    std::shared_ptr<CH3_BT4_GenericBTv4Controller> bt4() const;
    void addObserverForKvoAndNotifCenter();
    void removeObserverForKvoAndNotifCenter();
    void observeAudioLink(CH3_AudioLink& link);
    void cancelAllCallbackSelector();
    void clearDebugTexts();
    void setDebugSendText(std::string text);
    void appendHistory(platform::Dictionary record);
    void trimHistory();
    void takeValidationResult(CH3_ValidateSignalResult& validator);
    void deliver(const Delivery& delivery);
    bool isBTv4LegacyPacketCode() const;  // project codes 11 and 12
    // Relays to the Bluetooth LE scan-and-connection delegate, at once or in a
    // task on the main queue.
    void relayBTv4(CH3_BTv4ScanAndConnectionDelegate::Operation op, bool atOnce,
                   std::function<void(CH3_BTv4ScanAndConnectionDelegate&)> call);
    void waitForWriteConfirmation(platform::Duration slice);
    int waveformLength(std::size_t frameBytes) const;
    void runValidation(const std::function<void()>& check);
    void validateNow(int length, const platform::Bytes& data, bool isBTv2Data);
    void restartNamedTimer(const char* name, platform::Duration delay);
    // Checks a start-up answer at the start of `piece` at once, when a new
    // frame may begin there, and takes it off the piece.
    void takeStartUpAnswer(platform::Bytes& piece, bool isBTv2Data);
    // Queues a Bluetooth piece for the reassembly of project code 7 or 13 on
    // the send-and-decode thread; the reassembly takes it off the count.
    void queueBluetoothPiece(const platform::Bytes& piece, int code);
    void takeQueuedBTPiece();

    const std::shared_ptr<platform::TaskQueue> timerThread_;
    const std::shared_ptr<platform::TaskQueue> sendAndDecodeThread_;

    mutable std::recursive_mutex mutex_;
    std::weak_ptr<CH3_GenericChannelControllerDelegate> delegate_;
    std::weak_ptr<CH3_BTv2ScanAndConnectionDelegate> BTv2ScanAndConnectionDelegate_;
    std::weak_ptr<CH3_BTv4ScanAndConnectionDelegate> BTv4ScanAndConnectionDelegate_;
    std::weak_ptr<CH3_UsbScanAndConnectionDelegate> UsbScanAndConnectionDelegate_;
    int audioState_ = 0;
    int objDRProjectCode_ = 2;
    bool detectDeviceChange_ = false;
    bool isReleasedAudioResource_ = false;
    bool isStartedAudioPlayerAndRecorder_ = false;
    bool isEnableCommandHistory_ = false;
    std::shared_ptr<CH3_CommandFormatBuilder> objCommandFormatBuilder_;
    std::shared_ptr<CH3_ValidateSignalResult> objValidateSignalResult_;
    platform::Bytes receivedAudioData_;
    platform::Array commandHistory_;
    platform::Bytes tempReceivedBTData_;
    platform::Bytes tempReceivedLevel2_BTData_;
    // Bluetooth pieces queued for the reassembly and not yet taken.
    std::size_t queuedBTPieces_ = 0;
    std::atomic<bool> isWritingValueBlock_{false};
    // The queue waiting for a write's confirmation, woken when it comes.
    std::mutex writeWaiterMutex_;
    std::weak_ptr<platform::TaskQueue> writeWaiter_;
    double receivedFrequency_ = 0;
    bool isSendBT2DataWithoutCommandProtocol_ = false;
    std::shared_ptr<CH3_AudioLink> objAudioLink_;
    std::string debugSendHexString_;
    std::vector<platform::NotificationToken> notificationTokens_;

    // Checking and delivering one frame at a time; deliveries found while a
    // check runs are handed out after it, without the lock.
    std::recursive_mutex validationMutex_;
    std::vector<Delivery> pendingDeliveries_;
};

// ---------------------------------------------------------------------------

template <platform::NamedTaskTarget T>
bool CH3_GenericChannelController::addToThread(T& target, std::string_view threadName, std::string_view selectorString,
                                               platform::Value data) {
    const auto& queue = threadName == kTimerThreadName ? timerThread_ : sendAndDecodeThread_;
    if (queue->postNamed(target, selectorString, std::move(data))) return true;
    platform::logError("addToThread: refused the unknown operation \"" + std::string(selectorString) + "\" on " +
                       queue->name());
    return false;
}

template <platform::NamedTaskTarget T>
bool CH3_GenericChannelController::addToThread(const std::shared_ptr<T>& target, std::string_view threadName,
                                               std::string_view selectorString, platform::Value data) {
    const auto& queue = threadName == kTimerThreadName ? timerThread_ : sendAndDecodeThread_;
    if (queue->postNamed(target, selectorString, std::move(data))) return true;
    platform::logError("addToThread: refused the unknown operation \"" + std::string(selectorString) + "\" on " +
                       queue->name());
    return false;
}

}  // namespace trovix
