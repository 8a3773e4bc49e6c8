// ZAZezovaController: requests handed to the protocol controller as they
// came (same-name forwards, scalar arguments, differently named controller
// operations), the Bluetooth link requests, the update-controller and
// start-up hand-offs, and the operations that only write their log line.
#include "DRLibrary/Wrapper/ZAZezovaController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"

namespace trovix {

using platform::Dictionary;
using platform::Value;

namespace {

// Puts the separator in front of each element except the first, so {"A", "B"} becomes "(A, B)" and
// an empty list becomes "()". The names are copied as they are, without quoting, so a name that
// itself contains ", " reads like two entries in the log.
std::string joined(const std::vector<std::string>& list) {
    std::string out = "(";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i];
    return out + ")";
}

}  // namespace

// ---------------------------------------------------------------- header only

#define TROVIX_FORWARD0(name)        \
    void ZAZezovaController::name() { \
        logRequest(#name);           \
        main()->name();              \
    }

// Each use expands to a full method body: #name turns the method name into the log header, and the
// same name is then called on the controller. A name fits this list when the controller offers it
// under the same spelling and it can be called without arguments. An operation that needs a fixed
// argument, such as resetSession, has to be written out by hand.
TROVIX_FORWARD0(enterStandbyMode)
TROVIX_FORWARD0(powerDown)
TROVIX_FORWARD0(isDeviceHere)
TROVIX_FORWARD0(stopAudio)
TROVIX_FORWARD0(getDeviceInfo)
TROVIX_FORWARD0(getMagStripeCardNumber)
TROVIX_FORWARD0(getKsn)
TROVIX_FORWARD0(startPinEntry)
TROVIX_FORWARD0(disableInputAmount)
TROVIX_FORWARD0(cancelCheckCard)
TROVIX_FORWARD0(cancelSetAmount)
TROVIX_FORWARD0(cancelSelectApplication)
TROVIX_FORWARD0(powerOnIcc)
TROVIX_FORWARD0(powerOffIcc)
TROVIX_FORWARD0(startGetPhoneNumber)
TROVIX_FORWARD0(cancelGetPhoneNumber)
TROVIX_FORWARD0(readGprsSettings)
TROVIX_FORWARD0(readWiFiSettings)
TROVIX_FORWARD0(getCAPKList)
TROVIX_FORWARD0(getEmvReportList)
TROVIX_FORWARD0(disableAccountSelection)
TROVIX_FORWARD0(cancelDisplayPrompt)
TROVIX_FORWARD0(cancelPinEntry)
TROVIX_FORWARD0(bypassPinEntry)
TROVIX_FORWARD0(disableInjectMasterKey)
TROVIX_FORWARD0(integrityCheck)
TROVIX_FORWARD0(enableBluetoothByAudio_AutoEnableAudio)
TROVIX_FORWARD0(enableBluetoothByAudio)
TROVIX_FORWARD0(disableBluetoothByAudio)
TROVIX_FORWARD0(stopBTScan)
TROVIX_FORWARD0(stopScanBTv2)
TROVIX_FORWARD0(stopScanBTv4)

#undef TROVIX_FORWARD0

void ZAZezovaController::resetSession() {
    logRequest("resetSession");
    // The controller's version takes a flag that this method doesn't expose; callers always get
    // true.
    main()->resetSession(true);
}

void ZAZezovaController::echo_Internal() {
    // The header ends in a colon although the method takes no argument, so a log search has to use
    // "echo_Internal:" with the colon.
    logRequest("echo_Internal:");
    main()->echo_Internal();
}

// The data is forwarded whole, but the log line shows just the header.
void ZAZezovaController::sendPrintData(const Value& data) {
    logRequest("sendPrintData:");
    main()->sendPrintData(data);
}

// ---------------------------------------------------------------- one argument

void ZAZezovaController::startPinEntry(const Dictionary& data) {
    logRequest("startPinEntry:");  // may carry the card number
    // The dictionary is wrapped explicitly, so the controller receives an optional that holds a
    // value even when the dictionary is empty. An empty dictionary therefore stays distinct from
    // an absent one. The overload without arguments is generated by the macro list above and logs
    // "startPinEntry" without the colon, which tells the two apart in the log.
    main()->startPinEntry(std::optional<Dictionary>(data));
}

void ZAZezovaController::getEmvCardBalance(const Dictionary& data) {
    // The detail text brings its own leading " - " and label, and it is built before the
    // controller is called, so it describes the argument as the caller passed it.
    logRequest("getEmvCardBalance:", " - data: " + describe(data));
    main()->getEmvCardBalance(data);
}

void ZAZezovaController::getEmvTransactionLog(const Dictionary& data) {
    logRequest("getEmvTransactionLog:", " - data: " + describe(data));
    main()->getEmvTransactionLog(data);
}

void ZAZezovaController::getEmvLoadLog(const Dictionary& data) {
    logRequest("getEmvLoadLog:", " - data: " + describe(data));
    main()->getEmvLoadLog(data);
}

void ZAZezovaController::sendTerminalTime(const std::string& terminalTime) {
    logRequest("sendTerminalTime:", " - terminalTime: " + describe(terminalTime));
    main()->sendTerminalTime(terminalTime);
}

void ZAZezovaController::sendOnlineProcessResult(const std::optional<std::string>& tlv) {
    logRequest("sendOnlineProcessResult:");  // EMV TLV data
    // The optional goes through untouched: a missing TLV reaches the controller as an empty
    // optional and is not turned into an empty string.
    main()->sendOnlineProcessResult(tlv);
}

// Overload with data; the one without arguments comes from the macro list and logs "powerOnIcc"
// without the colon. The value's type and content are not checked here, so whatever the caller
// passes goes on to the controller.
void ZAZezovaController::powerOnIcc(const Value& data) {
    logRequest("powerOnIcc:", " - data: " + describe(data));
    main()->powerOnIcc(data);
}

void ZAZezovaController::readTerminalSetting(const Value& dol) {
    logRequest("readTerminalSetting:", " - dol: " + describe(dol));
    main()->readTerminalSetting(dol);
}

void ZAZezovaController::updateTerminalSetting(const Value& tlv) {
    logRequest("updateTerminalSetting:", " - tlv: " + describe(tlv));
    main()->updateTerminalSetting(tlv);
}

void ZAZezovaController::updateTerminalSettings(const Value& tlv) {
    logRequest("updateTerminalSettings:", " - tlv: " + describe(tlv));
    main()->updateTerminalSettings(tlv);
}

void ZAZezovaController::updateGprsSettings(const Value& settings) {
    // Keep the settings out of this line when extending it; the same rule holds for
    // updateWiFiSettings.
    logRequest("updateGprsSettings:");  // carries the network password
    main()->updateGprsSettings(settings);
}

void ZAZezovaController::updateWiFiSettings(const Value& settings) {
    logRequest("updateWiFiSettings:");  // carries the network password
    main()->updateWiFiSettings(settings);
}

void ZAZezovaController::readAID(const Value& appIndex) {
    logRequest("readAID:", " - appIndex: " + describe(appIndex));
    main()->readAID(appIndex);
}

void ZAZezovaController::updateAID(const Value& data) {
    logRequest("updateAID:", " - data: " + describe(data));
    main()->updateAID(data);
}

void ZAZezovaController::findCAPKLocation(const Value& data) {
    logRequest("findCAPKLocation:", " - data: " + describe(data));
    main()->findCAPKLocation(data);
}

void ZAZezovaController::updateCAPK(const Value& capk) {
    logRequest("updateCAPK:", " - capk: " + describe(capk));
    main()->updateCAPK(capk);
}

void ZAZezovaController::removeCAPK(const Value& data) {
    logRequest("removeCAPK:", " - data: " + describe(data));
    main()->removeCAPK(data);
}

void ZAZezovaController::getEmvReport(const Value& applicationIndex) {
    logRequest("getEmvReport:", " - applicationIndex: " + describe(applicationIndex));
    main()->getEmvReport(applicationIndex);
}

void ZAZezovaController::stopNfcDetection(const Value& data) {
    logRequest("stopNfcDetection:", " - data: " + describe(data));
    main()->stopNfcDetection(data);
}

void ZAZezovaController::nfcDataExchange(const Value& data) {
    // A describe(data) added here, as in the neighbouring methods, would write the key into the
    // log.
    logRequest("nfcDataExchange:");  // may carry the card key
    main()->nfcDataExchange(data);
}

void ZAZezovaController::enableAccountSelection(const Value& data) {
    logRequest("enableAccountSelection:", " - data: " + describe(data));
    main()->enableAccountSelection(data);
}

void ZAZezovaController::scanBTv4(const std::vector<std::string>& deviceNameArray) {
    logRequest("scanBTv4:", " - deviceNameArray: " + joined(deviceNameArray));
    // No timeout is supplied on this path, so that choice is left to the controller. The overload
    // further down takes one from the caller.
    main()->scanBTv4(deviceNameArray);
}

// Key material, PINs and session data: the header alone.
void ZAZezovaController::initSession(const std::string& vendorToken) {
    // This and the methods down to ruvazBatchExchangeApdu call logRequest with one argument on
    // purpose. The value still goes to the controller in full; it is just absent from the log
    // line.
    logRequest("initSession:");
    main()->initSession(vendorToken);
}
void ZAZezovaController::encryptPin(const Value& data) {
    logRequest("encryptPin:");
    main()->encryptPin(data);
}
void ZAZezovaController::sendPinEntryResult(const std::string& pin) {
    logRequest("sendPinEntryResult:");
    main()->sendPinEntryResult(pin);
}
void ZAZezovaController::encryptDataWithSettings(const Value& data) {
    logRequest("encryptDataWithSettings:");
    main()->encryptDataWithSettings(data);
}
void ZAZezovaController::injectSessionKey(const Value& data) {
    logRequest("injectSessionKey:");
    main()->injectSessionKey(data);
}
void ZAZezovaController::injectMasterKey(const Value& data) {
    logRequest("injectMasterKey:");
    main()->injectMasterKey(data);
}
void ZAZezovaController::keyExchange(const Value& data) {
    logRequest("keyExchange:");
    main()->keyExchange(data);
}
void ZAZezovaController::ruvazExchangeApdu(const Value& data) {
    logRequest("ruvazExchangeApdu:");
    main()->ruvazExchangeApdu(data);
}
void ZAZezovaController::ruvazBatchExchangeApdu(const Value& data) {
    logRequest("ruvazBatchExchangeApdu:");
    main()->ruvazBatchExchangeApdu(data);
}

// ---------------------------------------------------------------- scalar and mixed

void ZAZezovaController::selectApplication(int applicationIndex) {
    // The index is logged and forwarded without a range check, so a negative or too large value
    // reaches the controller as given.
    logRequest("selectApplication:", " - applicationIndex: " + std::to_string(applicationIndex));
    main()->selectApplication(applicationIndex);
}

void ZAZezovaController::sendFinalConfirmResult(bool isConfirmed) {
    // Booleans are written as digits: a confirmed result gives " - isConfirmed: 1", a refused one
    // " - isConfirmed: 0".
    logRequest("sendFinalConfirmResult:", " - isConfirmed: " + std::to_string(isConfirmed ? 1 : 0));
    main()->sendFinalConfirmResult(isConfirmed);
}

void ZAZezovaController::sendFinalConfirmResultWithData(bool isConfirmed, const std::optional<std::string>& tlv) {
    // The EMV TLV data stays out of the line.
    logRequest("sendFinalConfirmResult:withData:", " - isConfirmed: " + std::to_string(isConfirmed ? 1 : 0));
    // The optional TLV is passed on as it is, so the controller can still tell "no data" from an
    // empty string.
    main()->sendFinalConfirmResultWithData(isConfirmed, tlv);
}

void ZAZezovaController::sendServerConnectivity(bool isConnected) {
    logRequest("sendServerConnectivity:", " - isConnected: " + std::to_string(isConnected ? 1 : 0));
    main()->sendServerConnectivity(isConnected);
}

void ZAZezovaController::sendVerifyIDResult(bool isSuccess) {
    logRequest("sendVerifyIDResult:", " - isSuccess: " + std::to_string(isSuccess ? 1 : 0));
    main()->sendVerifyIDResult(isSuccess);
}

void ZAZezovaController::startPrint(int numOfData, int reprintOrPrintNextTimeout) {
    // For startPrint(2, 30) the detail reads " - numOfData: 2, reprintOrPrintNextTimeout: 30".
    logRequest("startPrint:reprintOrPrintNextTimeout:", " - numOfData: " + std::to_string(numOfData) +
                                                            ", reprintOrPrintNextTimeout: " +
                                                            std::to_string(reprintOrPrintNextTimeout));
    // The controller's operation is named startPrinting, while the log keeps the wrapper's own
    // name.
    main()->startPrinting(numOfData, reprintOrPrintNextTimeout);
}

void ZAZezovaController::startBTScan(const std::optional<std::vector<std::string>>& deviceNameArray, int scanTimeout) {
    // An absent list is logged as "(null)" and an empty one as "()". The log is the place where
    // the two can be told apart, because the call below merges them.
    logRequest("startBTScan", " - deviceNameArray: " + (deviceNameArray ? joined(*deviceNameArray) : "(null)") +
                                  ", scanTimeout: " + std::to_string(scanTimeout));
    // The controller takes a plain vector, so an absent list becomes an empty one. With no list
    // and a timeout of 10 it receives {} and 10, exactly as it would for an empty list.
    main()->startBTScan(deviceNameArray.value_or(std::vector<std::string>{}), scanTimeout);
}

void ZAZezovaController::scanBTv4(const std::vector<std::string>& deviceNameArray, int scanTimeout) {
    logRequest("scanBTv4:scanTimeout:",
               " - deviceNameArray: " + joined(deviceNameArray) + ", scanTimeout: " + std::to_string(scanTimeout));
    main()->scanBTv4(deviceNameArray, scanTimeout);
}

void ZAZezovaController::scanBTv2(const std::vector<std::string>& deviceNameArray,
                                  const std::vector<std::string>& protocolStringArray) {
    logRequest("scanBTv2:protocolStringArray:", " - deviceNameArray: " + joined(deviceNameArray) +
                                                    ", protocolStringArray: " + joined(protocolStringArray));
    // The third argument is fixed at 0. Callers can't set it, and it doesn't appear in the log
    // line.
    main()->scanBTv2(deviceNameArray, protocolStringArray, 0);
}

void ZAZezovaController::resetZAZezovaController() {
    logRequest("resetZAZezovaController");
    // Same controller call as the overload below with isResetAll set to false. The log tells them
    // apart by the colon in the header.
    main()->resetEmvDeviceController(false);
}

void ZAZezovaController::resetZAZezovaController(bool isResetAll) {
    logRequest("resetZAZezovaController:");
    main()->resetEmvDeviceController(isResetAll);
}

void ZAZezovaController::releaseZAZezovaController() {
    logRequest("releaseZAZezovaController");
    // The controller's release operation has a different name from the wrapper's; the log shows
    // the wrapper's.
    main()->releaseEmvDevice3_MainController();
}

// Forwards without writing a log line, unlike the methods around it.
void ZAZezovaController::stopAudioInBackgroundAndResetState() { main()->stopAudioInBackgroundAndResetState(); }

void ZAZezovaController::startUsb() {
    logRequest("startUsb");
    // Start and stop map to the controller's connectUsb and disconnectUsb, so a log search needs
    // "startUsb" and "stopUsb".
    main()->connectUsb();
}

void ZAZezovaController::stopUsb() {
    logRequest("stopUsb");
    main()->disconnectUsb();
}

std::string ZAZezovaController::encrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const {
    // Neither the data nor the key is logged. The result is returned straight to the caller, so it
    // doesn't pass through the log either.
    logRequest("encrypt_TDES:keyString:isCBC:");
    return main()->encrypt_TDES(data, keyString, isCBC);
}

std::string ZAZezovaController::decrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const {
    logRequest("decrypt_TDES:keyString:isCBC:");
    return main()->decrypt_TDES(data, keyString, isCBC);
}

void ZAZezovaController::encryptPinPan(const std::string& pin, const std::string& pan) {
    // The logged header differs from the method name: look for "encryptPin:pan:". The PIN and the
    // PAN are left out of it. The method returns nothing, so the caller gets no result from the
    // call itself.
    logRequest("encryptPin:pan:");
    main()->encryptPinPan(pin, pan);
}

// ---------------------------------------------------------------- answers

platform::Bytes ZAZezovaController::getBarcodeCommand(const Value& data) const {
    // The methods in this group are const and hand the controller's return value directly to the
    // caller.
    logRequest("getBarcodeCommand:", " - data: " + describe(data));
    return main()->getBarcodeCommand(data);
}

platform::Bytes ZAZezovaController::getImageCommand(const Value& image) const {
    // The image is left out of the log line, while the barcode and Unicode variants describe their
    // data.
    logRequest("getImageCommand:");
    return main()->getImageCommand(image);
}

platform::Bytes ZAZezovaController::getUnicodeCommand(const Value& data) const {
    logRequest("getUnicodeCommand:", " - data: " + describe(data));
    return main()->getUnicodeCommand(data);
}

std::string ZAZezovaController::ruvazGetIccData(const std::string& tlv) const {
    logRequest("ruvazGetIccData:");  // card TLV data
    return main()->ruvazGetIccData(tlv);
}

std::string ZAZezovaController::encodeTlv(const Dictionary& tags) const {
    // Neither direction of the TLV conversion logs its input or its result.
    logRequest("encodeTlv:");
    return main()->encodeTlv(tags);
}

Dictionary ZAZezovaController::decodeTlv(const std::string& tlv) const {
    logRequest("decodeTlv:");
    return main()->decodeTlv(tlv);
}

// ---------------------------------------------------------------- Bluetooth links

void ZAZezovaController::armDisconnectReport() { main()->setIsAllowToTriggerOnBTDisconnected(true); }

void ZAZezovaController::connectBT(const Value& device) {
    // Arming comes first, so the flag is already true when the controller starts work on the link.
    // Moved below the connect call, it would leave a stretch in which that work runs with the flag
    // not yet set. The other link requests in this group keep the same order.
    armDisconnectReport();
    logRequest("connectBT", " - device: " + describe(device));
    // The 12 is fixed here and is not logged. connectBTWithUUID passes the same number, so change
    // both together if the two paths should stay alike.
    main()->connectBT(device, 12);
}

void ZAZezovaController::connectBTWithUUID(const Value& uuid) {
    armDisconnectReport();
    logRequest("connectBTWithUUID:", " - UUID: " + describe(uuid));
    main()->connectBTWithUUID(uuid, 12);
}

void ZAZezovaController::disconnectBT() {
    // Disconnect requests arm the flag too, so it is set even if no connect request went through
    // this wrapper before.
    armDisconnectReport();
    logRequest("disconnectBT");
    main()->disconnectBTAll_EmvDevice();
}

void ZAZezovaController::connectBTv2(const Value& accessory) {
    armDisconnectReport();
    logRequest("connectBTv2:", " - accessory: " + describe(accessory));
    main()->connectBTv2(accessory);
}

void ZAZezovaController::disconnectBTv2() {
    armDisconnectReport();
    logRequest("disconnectBTv2");
    main()->disconnectBTv2();
}

void ZAZezovaController::connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) {
    armDisconnectReport();
    // The pointer is wrapped in an ObjectRef and a Value just to fit describe(); the controller
    // gets the original shared pointer. The pointer is not tested for null here.
    logRequest("connectBTv4:", " - peripheral: " + describe(Value(platform::ObjectRef(peripheral))));
    main()->connectBTv4(peripheral);
}

void ZAZezovaController::connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                     int connectTimeout) {
    armDisconnectReport();
    logRequest("connectBTv4:connectTimeout:", " - peripheral: " + describe(Value(platform::ObjectRef(peripheral))) +
                                                  ", connectTimeout: " + std::to_string(connectTimeout));
    // The caller's timeout is passed on unchanged. The overload above supplies none and leaves it
    // to the controller.
    main()->connectBTv4(peripheral, connectTimeout);
}

void ZAZezovaController::connectBTv4withUUID(const Value& uuid, int connectTimeout) {
    armDisconnectReport();
    logRequest("connectBTv4withUUID:connectTimeout:",
               " - UUID: " + describe(uuid) + ", connectTimeout: " + std::to_string(connectTimeout));
    main()->connectBTv4withUUID(uuid, connectTimeout);
}

void ZAZezovaController::disconnectBTv4() {
    armDisconnectReport();
    logRequest("disconnectBTv4");
    // Goes to the controller's BT4 disconnect, whereas disconnectBT above calls the one named for
    // all links.
    main()->disconnectBT4_EmvDevice();
}

void ZAZezovaController::forceDisconnectBT() {
    // Arms the flag like the other disconnects but writes no log line.
    armDisconnectReport();
    main()->forceDisconnectBT();
}

// ---------------------------------------------------------------- hand-offs

void ZAZezovaController::setOTAController(platform::ObjectRef otaController) {
    // The reference arrives by value and is moved on, which avoids a second copy. The parameter
    // must not be used after this line.
    main()->setOTAController(std::move(otaController));
}

void ZAZezovaController::sendOTACommand(const Value& otaCommandDict) { main()->sendOTACommand(otaCommandDict); }

// Both arguments are fixed: the flag is always true and the text is the method's own name.
void ZAZezovaController::init0x50() { main()->init0x50(true, "init0x50"); }

void ZAZezovaController::sendBT4DataWithoutCommandProtocol(const platform::Bytes& data) {
    // The bytes are handed over exactly as given; nothing is added, checked or logged here.
    main()->sendBT4DataWithoutCommandProtocol(data);
}

// ---------------------------------------------------------------- log only

void ZAZezovaController::cancelReferProcess() { logRequest("cancelReferProcess"); }

// Nothing is forwarded in this group: main() is not called, so the log line is the whole effect
// and the caller gets no sign that no request was made.
void ZAZezovaController::powerOnNfc(const Value& data) { logRequest("powerOnNfc:", " - data: " + describe(data)); }

void ZAZezovaController::powerOffNfc() { logRequest("powerOffNfc"); }

// Despite the similar name, this does not lead to nfcDataExchange, which does reach the
// controller. Here dataLength ends up in the log text and nowhere else.
void ZAZezovaController::nfcDataExchangeDataLength(const Value& data, int dataLength) {
    logRequest("nfcDataExchange:dataLength:", " - data: " + describe(data) + ", dataLength: " + std::to_string(dataLength));
}

void ZAZezovaController::readFelicaCardData(const Value& data) {
    logRequest("readFelicaCardData:", " - data: " + describe(data));
}

}  // namespace trovix
