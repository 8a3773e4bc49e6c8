// ZAZezovaController: the public interface of the reader driver. Every request
// goes to the protocol controller (EmvDevice3_MainController::sharedController),
// sometimes after the facade filled in defaults, built the request record
// from separate arguments or converted its own 0-based enumerations into the
// global numbering. Requests answer through the delegate, later: the
// callback dispatcher (`onEmvDeviceGenericCallback`) turns each callback
// record of the protocol controller into typed delegate calls posted to the
// main queue. A few operations answer at once (versions, state, flags,
// conversions, TLV and triple-DES helpers).
//
// Two instances live for the whole process: `sharedController` (the card
// reader layer's) and `sharedController2`. Both drive the one protocol
// controller, which reports to the instance that last set a delegate;
// `create` (making one directly) yields the primary instance again.
//
// With debug logging on, each request writes one line through platform::Log
// starting with the header "<marker><facade> - <operation>"; arguments are
// redacted (platform::Redaction), and requests that carry PINs, card numbers,
// card TLV data, APDUs, keys, key-exchange data, network passwords or
// session tokens write the header alone.
//
// The implementation is split by concern:
//   _Instances.cpp  instances, properties, versions, state queries, debug
//                   header, the facade's own error report, conversions
//   _Forward.cpp    same-name and scalar forwards, Bluetooth link requests
//   _Requests.cpp   requests the facade builds or completes (card check,
//                   EMV start, amount, input amount, NFC, prompt, APDU)
//   _Dispatch.cpp   the callback dispatcher and its deliveries
//   _DispatchTable.cpp  the dispatch table: callback name -> delivery
//
// Threads: requests on the caller's thread (normally the main thread); the
// dispatcher on the main queue (the echo result on the protocol
// controller's thread); deliveries on the main queue. The delegate reference
// and the flags are guarded by a lock of their own.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "DRLibrary/Wrapper/ZAZezovaControllerDelegate.h"
#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class BluetoothPeripheral;
}  // namespace platform

namespace trovix {

class EmvDevice3_MainController;

class ZAZezovaController : public EmvDevice3_MainControllerDelegate,
                           public std::enable_shared_from_this<ZAZezovaController> {
public:
    using Operation = ZAZezovaControllerDelegate::Operation;

    // ---- Instances
    static std::shared_ptr<ZAZezovaController> sharedController();
    static std::shared_ptr<ZAZezovaController> sharedController2();
    // Making an instance directly: the primary instance, initialised again.
    static std::shared_ptr<ZAZezovaController> create();
    ~ZAZezovaController() override;
    ZAZezovaController(const ZAZezovaController&) = delete;
    ZAZezovaController& operator=(const ZAZezovaController&) = delete;
    // Debug logging off.
    void init();
    void testMultipleInstance1() const;
    void testMultipleInstance2() const;
    // "<ZAZezovaController: 0x...>"
    std::string description() const;

    // ---- Properties
    std::shared_ptr<ZAZezovaControllerDelegate> delegate() const;
    // With a delegate: this facade becomes the protocol controller's delegate
    // (callback type "Generic"); with none: the protocol controller is reset
    // and loses its delegate.
    void setDelegate(const std::shared_ptr<ZAZezovaControllerDelegate>& delegate);
    bool isDebugLogEnabled() const;
    void setDebugLogEnabled(bool enabled);
    bool isDetectAudioDevicePlugged() const;
    void setDetectAudioDevicePlugged(bool detect);
    // Tests only: the debug log and the audio-detect flag off, as in a fresh
    // process; the delegate stays. Leaves the protocol controller alone.
    void resetForTesting();

    // ---- Versions and identity
    static std::string getApiVersion();
    std::string getApiBuildNumber() const;
    static platform::Dictionary getIntegratedApiVersion();
    static platform::Dictionary getIntegratedApiBuildNumber();
    static std::string getCurrentControllerName();
    static bool validateZAZezovaController(const platform::Dictionary& otaControllerValidationDict);

    // ---- State queries
    ZAZezovaControllerState getZAZezovaControllerState() const;
    ZAZezovaConnectionMode getConnectionMode() const;
    int getCurrentCommMode() const;
    bool isAllowMicrophoneUsage() const;
    bool isSessionInitialized() const;
    bool isDevicePresent() const;
    bool isAudioDevicePlugged() const;
    bool startAudio();
    bool isConnectedBTv2Device() const;
    bool isConnectedBTv4Device() const;
    std::string getPeripheralUUID(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    platform::ObjectRef getOTAController() const;

    // ---- Same-name forwards, header-only log line
    void enterStandbyMode();
    void powerDown();
    void resetSession();
    void isDeviceHere();
    void stopAudio();
    void getDeviceInfo();
    void getMagStripeCardNumber();
    void getKsn();
    void startPinEntry();
    void disableInputAmount();
    void cancelCheckCard();
    void cancelSetAmount();
    void cancelSelectApplication();
    void powerOnIcc();
    void powerOffIcc();
    void startGetPhoneNumber();
    void cancelGetPhoneNumber();
    void readGprsSettings();
    void readWiFiSettings();
    void getCAPKList();
    void getEmvReportList();
    void disableAccountSelection();
    void cancelDisplayPrompt();
    void cancelPinEntry();
    void bypassPinEntry();
    void disableInjectMasterKey();
    void integrityCheck();
    void enableBluetoothByAudio_AutoEnableAudio();
    void enableBluetoothByAudio();
    void disableBluetoothByAudio();
    void stopBTScan();
    void stopScanBTv2();
    void stopScanBTv4();
    void sendPrintData(const platform::Value& data);
    void echo_Internal();

    // ---- Same-name forwards of one argument
    // The PIN-entry record may carry "pan": header alone.
    void startPinEntry(const platform::Dictionary& data);
    void getEmvCardBalance(const platform::Dictionary& data);
    void getEmvTransactionLog(const platform::Dictionary& data);
    void getEmvLoadLog(const platform::Dictionary& data);
    void sendTerminalTime(const std::string& terminalTime);
    // EMV TLV data: header alone.
    void sendOnlineProcessResult(const std::optional<std::string>& tlv);
    void powerOnIcc(const platform::Value& data);
    void readTerminalSetting(const platform::Value& dol);
    void updateTerminalSetting(const platform::Value& tlv);
    void updateTerminalSettings(const platform::Value& tlv);
    // Network settings carry passwords: header alone.
    void updateGprsSettings(const platform::Value& settings);
    void updateWiFiSettings(const platform::Value& settings);
    void readAID(const platform::Value& appIndex);
    void updateAID(const platform::Value& data);
    void findCAPKLocation(const platform::Value& data);
    void updateCAPK(const platform::Value& capk);
    void removeCAPK(const platform::Value& data);
    void getEmvReport(const platform::Value& applicationIndex);
    void stopNfcDetection(const platform::Value& data);
    // May carry "mifareCardKey": header alone.
    void nfcDataExchange(const platform::Value& data);
    void enableAccountSelection(const platform::Value& data);
    void scanBTv4(const std::vector<std::string>& deviceNameArray);
    // Header alone.
    void initSession(const std::string& vendorToken);
    void encryptPin(const platform::Value& data);
    void sendPinEntryResult(const std::string& pin);
    void encryptDataWithSettings(const platform::Value& data);
    void injectSessionKey(const platform::Value& data);
    void injectMasterKey(const platform::Value& data);
    void keyExchange(const platform::Value& data);
    void ruvazExchangeApdu(const platform::Value& data);
    void ruvazBatchExchangeApdu(const platform::Value& data);

    // ---- Scalar and mixed arguments
    void selectApplication(int applicationIndex);
    void sendFinalConfirmResult(bool isConfirmed);
    // EMV TLV data: the log line shows the flag only.
    void sendFinalConfirmResultWithData(bool isConfirmed, const std::optional<std::string>& tlv);
    void sendServerConnectivity(bool isConnected);
    void sendVerifyIDResult(bool isSuccess);
    void startPrint(int numOfData, int reprintOrPrintNextTimeout);
    void startBTScan(const std::optional<std::vector<std::string>>& deviceNameArray, int scanTimeout);
    void scanBTv4(const std::vector<std::string>& deviceNameArray, int scanTimeout);
    void scanBTv2(const std::vector<std::string>& deviceNameArray, const std::vector<std::string>& protocolStringArray);
    void resetZAZezovaController();
    void resetZAZezovaController(bool isResetAll);
    void releaseZAZezovaController();
    void stopAudioInBackgroundAndResetState();
    void startUsb();
    void stopUsb();
    std::string encrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    void encryptPinPan(const std::string& pin, const std::string& pan);

    // ---- Forwards that return the controller's answer
    platform::Bytes getBarcodeCommand(const platform::Value& data) const;
    platform::Bytes getImageCommand(const platform::Value& image) const;
    platform::Bytes getUnicodeCommand(const platform::Value& data) const;
    std::string ruvazGetIccData(const std::string& tlv) const;
    std::string encodeTlv(const platform::Dictionary& tags) const;
    platform::Dictionary decodeTlv(const std::string& tlv) const;

    // ---- Requests the facade builds or completes
    // {"checkCardMode": 225, "checkCardTimeout": 120}
    void checkCard();
    // {"checkCardMode": 224, "checkCardTimeout": 120}
    void startSwipe();
    // Five 30 s timeouts and "emvOption" 37 for option 1, else 36.
    void startEmv(unsigned emvOption);
    void getEmvCardData();
    void getEmvCardNumber();
    void encryptData(const platform::Value& data);
    void getCAPKDetail(const platform::Value& location);
    void controlLED(const platform::Dictionary& data);
    void sendApdu(const platform::Dictionary& data);
    void sendApduApduLength(const std::string& apdu, int apduLength);
    void sendApduWithPkcs7Padding(const std::string& apdu);
    void checkCard(const platform::Dictionary& checkCardDataDict);
    void startEmvWithData(const platform::Dictionary& emvStartDataDict);
    bool setAmount(const platform::Dictionary& amountDataDict);
    // A nil list becomes [28] (the facade's blank-like glyph).
    bool setAmountCashbackAmountCurrencyCodeTransactionTypeCurrencyCharacters(
        const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
        unsigned transactionType, const std::optional<platform::Array>& currencyCharacters);
    void enableInputAmount(const platform::Dictionary& enableInputAmountDict);
    void enableInputAmountCurrencyCharacters(const std::optional<std::string>& currencyCode,
                                             const std::optional<platform::Array>& currencyCharacters);
    void startNfcDetection(const platform::Dictionary& data);
    void displayPrompt(const platform::Dictionary& data);
    bool setAmount_Internal(const platform::Dictionary& amountDataDict);
    void enableInputAmount_Internal(const platform::Dictionary& enableInputAmountDict);

    // The records those requests forward, in global values; nothing when the
    // facade refused the input (the error is then reported, after the call
    // returns, through `onError`).
    std::optional<platform::Dictionary> convertZAZezovaEnumToGlobalEnum(const platform::Dictionary& record);
    std::optional<platform::Dictionary> amountRequest(const platform::Dictionary& amountDataDict);
    std::optional<platform::Dictionary> enableInputAmountRequest(const platform::Dictionary& enableInputAmountDict);
    std::optional<platform::Dictionary> nfcDetectionRequest(const platform::Dictionary& data);
    std::optional<platform::Dictionary> displayPromptRequest(const platform::Dictionary& data);
    // Nothing, and no report, when there is no "apdu".
    static std::optional<platform::Dictionary> apduRequest(const platform::Dictionary& data);

    // ---- Bluetooth link requests (each arms the disconnect report first)
    void connectBT(const platform::Value& device);
    void connectBTWithUUID(const platform::Value& uuid);
    void disconnectBT();
    void connectBTv2(const platform::Value& accessory);
    void disconnectBTv2();
    void connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral);
    void connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, int connectTimeout);
    void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout);
    void disconnectBTv4();
    void forceDisconnectBT();

    // ---- Update controller and start-up hand-offs (no log line)
    void setOTAController(platform::ObjectRef otaController);
    void sendOTACommand(const platform::Value& otaCommandDict);
    void init0x50();
    void sendBT4DataWithoutCommandProtocol(const platform::Bytes& data);

    // ---- Operations that only write their log line
    void cancelReferProcess();
    void powerOnNfc(const platform::Value& data);
    void powerOffNfc();
    void nfcDataExchangeDataLength(const platform::Value& data, int dataLength);
    void readFelicaCardData(const platform::Value& data);

    // ---- Conversions (ZAZezovaEnumConversion)
    static int convertToGlobalEnum_TransactionType(unsigned value);
    static int convertToGlobalEnum_CurrencyCharacter(unsigned value);
    static int convertToGlobalEnum_CheckCardMode(unsigned value);
    static platform::Array convertToGlobalEnum_CurrencyCharacters(const platform::Array& list);
    static int getLocalEnum(const platform::Dictionary& record, const std::string& keyName, const std::string& callFrom);
    static int convertGlobalEnumToZAZezovaEnum(unsigned globalValue, const std::string& callFrom);

    // ---- Debug lines
    // "<marker><facade> - <name>": 🔵 for a request, 🔴 for a callback.
    std::string getDebugLogHeaderString(std::string_view name, bool isCallback) const;
    // A record value as a debug line shows it, redacted.
    static std::string describe(const platform::Value& value);
    // Reports an error the facade found itself: on the main queue, after the
    // call that found it has returned.
    void TriggerCallback_onError(ZAZezovaErrorType errorType, const std::string& errorMessage);

    // ---- Protocol controller delegate
    // The callback dispatcher (_Dispatch.cpp).
    void onEmvDeviceGenericCallback(const platform::Dictionary& genericCallbackDict) override;
    void onEmvDeviceReturnDebugMessage(const std::string&) {}
    void onEmvDeviceReturnDebugMessage_BLE(const std::string&) {}

    // ---- The dispatch table (_DispatchTable.cpp)
    // Where each argument of a delegate call comes from in the record.
    enum class ArgumentSource {
        Flag,             // BoolStatus1; NO when missing
        Enum,             // EnumValue1 in the facade's numbering (getLocalEnum)
        WaitingCardMode,  // as Enum, but 3 (SwipeOrInsert) when EnumValue1 is missing
        Int,              // IntValue1; 0 when missing
        Text1,            // StringData1; empty when missing
        Text2,            // StringData2; empty when missing
        ErrorText,        // Text1 without "EmvDevice3_GlobalEnum_", "EmvDevice" -> "ZAZezova"
        ResultText,       // "Success" when Flag, else "Failed"
        RawText1,         // StringData1 as stored (may be missing)
        Dict,             // DictData; empty when missing
        RawDict,          // DictData as stored (may be missing)
        ConvertedDict,    // DictData after conversion rule A or B
        Array1,           // ArrayData1; empty when missing
        Array2,           // ArrayData2; empty when missing
        Object,           // NSObject as stored (may be missing)
    };
    struct DelegateCall {
        Operation operation;
        std::vector<ArgumentSource> arguments;
    };
    // What a row does beyond posting one delivery with its calls.
    enum class RowKind {
        Deliver,             // one delivery, its calls in order
        ArmThenDeliver,      // arm the disconnect report at dispatch, then deliver
        Disconnect,          // passed the disconnect gate: deliver
        DeviceList,          // first call with ArrayData2, else the second
        Amount,              // two deliveries, each call in its own
        Echo,                // the call at once, on the dispatching thread
        ServerConnectivity,  // the shared instance answers YES; nothing posted
        LogOnly,             // a delivery that only writes its debug line
    };
    enum class Conversion { None, RuleA, RuleB };
    // Where the row's debug line is written: the dispatch-time header, a
    // line at dispatch (after the delegate check), or a line by the delivery.
    enum class DebugAt { Header, Dispatch, Delivery };
    struct DebugContext {
        const ZAZezovaController& facade;
        const std::string& name;
        const platform::Dictionary& record;
        const platform::Dictionary& converted;
        Operation operation;  // the call being delivered (Count: none)
        std::string header(std::string_view forName) const { return facade.getDebugLogHeaderString(forName, true); }
        std::string header() const { return header(name); }
        unsigned enumValue() const;
    };
    struct DispatchRow {
        std::vector<const char*> names;
        std::vector<DelegateCall> calls;
        RowKind kind = RowKind::Deliver;
        Conversion conversion = Conversion::None;
        DebugAt debugAt = DebugAt::Header;
        std::string (*debugLine)(const DebugContext&) = nullptr;  // none: the header alone
    };
    static const std::vector<DispatchRow>& dispatchTable();
    // The row of a callback name; nullptr when it has none.
    static const DispatchRow* dispatchRow(const std::string& callbackName);
    // The callback name of a record ("PS_onBTDisconnected:isReset:" -> "onBTDisconnected").
    static std::string callbackNameOf(const platform::Dictionary& record);
    // One argument of a delegate call, from the record.
    static platform::Value argumentValue(ArgumentSource source, const std::string& name,
                                         const platform::Dictionary& record, const platform::Dictionary& converted);
    // Calls one delegate operation with its arguments in order.
    static void invoke(ZAZezovaControllerDelegate& delegate, Operation operation, const std::vector<platform::Value>& args);
    // The dictionary of conversion rule A or B.
    static platform::Dictionary convertedDictionary(Conversion rule, const std::string& name,
                                                    const platform::Dictionary& record);

private:
    ZAZezovaController();
    static std::shared_ptr<EmvDevice3_MainController> main();
    // Writes the line when debug logging is on.
    void debugLog(const std::string& line) const;
    // The request header, and the header followed by `arguments`.
    void logRequest(std::string_view name, const std::string& arguments = {}) const;
    void post(const DispatchRow& row, const std::vector<DelegateCall>& calls, const std::string& name,
              const platform::Dictionary& record, const platform::Dictionary& converted, bool logWhenAnswered);
    void deliver(const DispatchRow& row, const std::vector<DelegateCall>& calls, const std::string& name,
                 const platform::Dictionary& record, const platform::Dictionary& converted, bool logWhenAnswered);
    void dispatch(const platform::Dictionary& record, std::string& name);
    void armDisconnectReport();

    mutable std::mutex mutex_;
    std::weak_ptr<ZAZezovaControllerDelegate> delegate_;
    bool debugLogEnabled_ = false;
    bool detectAudioDevicePlugged_ = false;
};

}  // namespace trovix
