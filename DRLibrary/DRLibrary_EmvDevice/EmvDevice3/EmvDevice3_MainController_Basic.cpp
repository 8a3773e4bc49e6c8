// Basic host commands: amount and its cancel, device information and the
// presence check, key serial numbers, power-down and standby, the forced
// Bluetooth disconnect, EMV card data, balance and logs, the magnetic-stripe
// card number; the builder steps every command shares, the product
// capabilities and the operations replayed by name. Runs on the caller's
// thread.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Turns the basic requests into host commands. A request usually passes the send gate
// isAllowToSendCommand, then branches on the core format: 1 and 3 go to the legacy controllers or
// end in an error, while 10 builds a TLV payload for sendHostCommand. That step stores the command
// in the shared out-command dictionary and generates the block. Marks in the same dictionary
// record which of several similar requests was made. performOperationByName enters the same
// operations by their text names, so those names are part of the contract.
constexpr const char* kProductIDKey = "kEmvDevice3_currDeviceInfoDictionary_deviceProductID";
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";
constexpr const char* kPresetAmountKey = "kEmvDevice3_AmountDataDict_PresetAmountDict";
constexpr const char* kRequestSetAmountKey = "kEmvDevice3_AmountDataDict_isRequestSetAmountByDevice";
constexpr const char* kIsGetEmvCardNumberKey = "kEmvDevice3_outCmdDictionaryKey_IsGetEmvCardNumber";
constexpr const char* kIsGetMagStripeCardNumberKey = "kEmvDevice3_outCmdDictionaryKey_IsGetMagStripeCardNumber";
constexpr const char* kDeviceInfoDolKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoDOL";
constexpr const char* kNotSupported = "Device not support this function";
constexpr const char* kFirmwareNotSupported =
    "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable: Firmware do not support this function.";
// The literals join into one unbroken hex string, which getDeviceInfo_Internal sends under DF0A
// unless a stored list replaces it.
constexpr const char* kDefaultDeviceInfoDol =
    "D3D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5DDF3FDF40DF0FDF10DF11DF25DF8239DF8237DF826EDF8328DF8349DF834A"
    "DF834FDF8363DF5FDF8625DF8626";

// A missing or non-text entry gives an empty id, which matches no prefix; a product not yet
// identified therefore counts as having neither display nor keypad.
std::string productID() {
    const auto v = EmvDevice3_CmdTempData::sharedInstance().getCurrDeviceInfoDictionaryWithKey(kProductIDKey);
    const std::string* t = v ? v->ifText() : nullptr;
    return t ? *t : std::string();
}

bool productStartsWithOneOf(std::initializer_list<const char*> prefixes) {
    const std::string id = productID();
    // This one id is compared whole and passes for every prefix list, so it counts as having both
    // an LCD and a keypad.
    if (id == "ProductID_OldFW_ZodeRer") return true;
    // rfind with position 0 can match only at the start: "0300AB" passes for "0300", "A0300" does
    // not.
    for (const char* p : prefixes)
        if (id.rfind(p, 0) == 0) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- builder

void C::setLegacyControllers(std::shared_ptr<EmvDevice3_LegacyControllers> legacy) {
    std::lock_guard lock(data().mutex());
    // Held weakly: whoever installs the legacy controllers must keep them alive. Once they are
    // gone, forwardToLegacy behaves as if none had been set.
    legacy_ = legacy;
}

std::shared_ptr<EmvDevice3_LegacyControllers> C::legacyControllers() const {
    std::lock_guard lock(data().mutex());
    // The strong pointer returned keeps the object alive for the caller's use after the lock is
    // released.
    return legacy_.lock();
}

bool C::forwardToLegacy(const std::string& operation, const Value& input) {
    auto legacy = legacyControllers();
    if (!legacy) {
        // The app's request still ends: with the error of a request this
        // build cannot serve. The link's own disconnect asks nothing of it.
        printDebugMessage("No legacy controller for " + operation);
        // The error text is cut at the colon: "setAmount:" gives "setAmount is not available". A
        // name without a colon is used whole, because find then returns npos.
        if (operation != "forceDisconnectBTv2_OldCmdFormat")
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                    operation.substr(0, operation.find(':')) + " is not available");
        return false;
    }
    // The format goes along so that the receiver can tell a format 1 request from a format 3 one.
    // No lock is held during the call.
    return legacy->perform(getApiCoreFormat(), operation, input);
}

void C::appendTlv(Bytes& payload, const std::string& tag, const std::string& hexValue) const {
    // If getTlvData yields no item, the payload stays as it was and no error is raised here.
    if (auto item = getTlvData(tag, hexValue)) payload.insert(payload.end(), item->begin(), item->end());
}

void C::appendTlv(Bytes& payload, const std::string& tag, const Bytes& value) const {
    appendTlv(payload, tag, platform::hexFromBytes(value));
}

void C::sendHostCommand(const std::string& cmdName, const Bytes& payload, const Dictionary& flags,
                        std::optional<int> waitSeconds) {
    // One lock covers clearing, filling and block generation, so that two threads cannot mix their
    // commands in the shared dictionary.
    std::lock_guard lock(data().mutex());
    // Comes first, since it clears the data of the previous command; everything stored below
    // belongs to the new one.
    clearTempCommandDataAndDictionary();
    // Assigned even when empty, so that the wait of an earlier command does not carry over to this
    // one.
    nextOperationWaitSeconds_ = waitSeconds;
    data().updateOutCmdDictionary([&](Dictionary& d) {
        // The flags go in before the three api entries, so a flag of the same name cannot replace
        // the command's id, name or data.
        for (const auto& [key, value] : flags) d.set(key, value);
        d.set("apiCommandID", EmvDevice3_FormatProtocol::sharedInstance().commandID(cmdName));
        d.set("apiCommandName", cmdName);
        d.set("apiCommandData", payload);
    });
    printDebugMessage("Host command " + cmdName + ", data length " + std::to_string(payload.size()));
    generateCommandBlock();
}

// Reads a timeout as four decimal digits: 120 gives "0120" and the text "+45" gives "0045". On bad
// input it reports the error itself and returns nothing, so callers just give up the command. A
// boolean is refused before the numeric readings are tried.
std::optional<std::string> C::timeoutDigits(const Dictionary& input, const char* key) {
    const Value* v = input.get(key);
    std::optional<long long> seconds;
    bool inRange = true;
    if (!v || v->ifBool()) {
        // not a number
    } else if (const std::string* text = v->ifText()) {
        // Decimal digits with an optional sign.
        const bool signed_ = !text->empty() && (text->front() == '-' || text->front() == '+');
        const std::string digits = text->substr(signed_ ? 1 : 0);
        const bool numeric =
            !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Leading zeros are dropped before the length test, so "000012" is accepted as 12 while
        // "00012345" has five significant digits and is out of range. The limit of four digits
        // also keeps std::stoll from overflowing. Text that is all zeros becomes "0".
        const std::size_t first = digits.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
        if (numeric && significant.size() > 4)
            inRange = false;  // five digits or more
        else if (numeric)
            seconds = (text->front() == '-' ? -1 : 1) * std::stoll(significant);
    } else if (const auto d = v->toDouble(); d && std::isfinite(*d)) {
        // The range is tested before the cast, because converting a double that does not fit is
        // undefined. 9999.9 passes and becomes 9999; -0.5 is refused. NaN and infinity never get
        // here and end as a format error.
        if (*d < 0 || *d >= 10000) inRange = false;
        else seconds = static_cast<long long>(*d);  // the whole seconds
    }
    // Catches negative text such as "-5", which passes the digit test above and is stored as -5.
    if (seconds && (*seconds < 0 || *seconds > 9999)) inRange = false;
    // Must come before the test for a missing number: an out-of-range value also leaves seconds
    // empty and would otherwise be reported as a format error.
    if (!inRange) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                std::string("Invalid ") + key);
        return std::nullopt;
    }
    if (!seconds) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string("Invalid ") + key + ": expected NSNumber.");
        return std::nullopt;
    }
    // Eight bytes are enough, since the checks above leave 0 to 9999: four digits and the
    // terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04lld", *seconds);
    return std::string(buf);
}

// The operations a deferred request can be replayed by; an unknown name is
// refused.
bool C::performOperationByName(const std::string& functionName, const std::optional<Dictionary>& input) {
    using Op = void (C::*)(const std::optional<Dictionary>&);
    // Operations that take an optional input; it is passed on even when absent. Names are compared
    // exactly, including the colon in "OTA_Generic_Internal:", and have to agree with the function
    // names given to isAllowToSendCommand, such as "getEmvCardData". Renaming an operation means
    // changing both places.
    static const std::vector<std::pair<const char*, Op>> table = {
        {"checkCard_Internal", &C::checkCard_Internal},
        {"startEmv_Internal", &C::startEmv_Internal},
        {"sendTerminalTime_Internal", &C::sendTerminalTime_Internal},
        {"selectApplication_Internal", &C::selectApplication_Internal},
        {"startPinEntry", &C::startPinEntry},
        {"sendPinEntryResult_Internal", &C::sendPinEntryResult_Internal},
        {"sendFinalConfirmResult_Internal", &C::sendFinalConfirmResult_Internal},
        {"sendServerConnectivity_Internal", &C::sendServerConnectivity_Internal},
        {"sendOnlineProcessResult_Internal", &C::sendOnlineProcessResult_Internal},
        {"getEmvCardData", &C::getEmvCardData},
        {"getEmvCardNumber", &C::getEmvCardNumber},
        {"getEmvCardBalance", &C::getEmvCardBalance},
        {"getEmvTransactionLog", &C::getEmvTransactionLog},
        {"getEmvLoadLog", &C::getEmvLoadLog},
        {"OTA_Generic_Internal:", &C::OTA_Generic_Internal},
        {"readTerminalSetting_Internal", &C::readTerminalSetting_Internal},
        {"updateTerminalSetting_Internal", &C::updateTerminalSetting_Internal},
        {"updateGprsSettings_Internal", &C::updateGprsSettings_Internal},
        {"updateWiFiSettings_Internal", &C::updateWiFiSettings_Internal},
        {"readAID_Internal", &C::readAID_Internal},
        {"updateAID_Internal", &C::updateAID_Internal},
        {"getCAPKList_Internal", &C::getCAPKList_Internal},
        {"getCAPKDetail_Internal", &C::getCAPKDetail_Internal},
        {"findCAPKLocation_Internal", &C::findCAPKLocation_Internal},
        {"updateCAPK_Internal", &C::updateCAPK_Internal},
        {"getEmvReportList_Internal", &C::getEmvReportList_Internal},
        {"getEmvReport_Internal", &C::getEmvReport_Internal},
        {"keyExchange_Internal", &C::keyExchange_Internal},
        {"integrityCheck_Internal", &C::integrityCheck_Internal},
        {"sendVerifyIDResult_Internal", &C::sendVerifyIDResult_Internal},
        {"powerOnIcc_Internal", &C::powerOnIcc_Internal},
        {"sendApdu_Internal", &C::sendApdu_Internal},
        {"encryptPin_Internal", &C::encryptPin_Internal},
        {"encryptDataWithSettings_Internal", &C::encryptDataWithSettings_Internal},
        {"ruvazExchangeApdu_Internal", &C::ruvazExchangeApdu_Internal},
        {"ruvazBatchExchangeApdu_Internal", &C::ruvazBatchExchangeApdu_Internal},
        {"injectSessionKey_Internal", &C::injectSessionKey_Internal},
        {"injectMasterKey_Internal", &C::injectMasterKey_Internal},
        {"injectMasterKey_SetTSK_Internal", &C::injectMasterKey_SetTSK_Internal},
        {"injectMasterKey_SetTKEK_Internal", &C::injectMasterKey_SetTKEK_Internal},
        {"injectMasterKey_SetTCMACK_Internal", &C::injectMasterKey_SetTCMACK_Internal},
        {"injectMasterKey_InjectKeybundle_Internal", &C::injectMasterKey_InjectKeybundle_Internal},
    };
    for (const auto& [name, op] : table)
        if (functionName == name) {
            (this->*op)(input);
            // True says that the name was found and the operation called. The operation returns
            // nothing, so a refusal by its own send gate does not show here.
            return true;
        }
    using Plain = void (C::*)();
    // Operations without input; if one comes along, it is ignored.
    static const std::vector<std::pair<const char*, Plain>> plain = {
        {"cancelSetAmount", &C::cancelSetAmount},
        {"getDeviceInfo_Internal", &C::getDeviceInfo_Internal},
        {"powerDown", &C::powerDown},
        {"enterStandbyMode", &C::enterStandbyMode},
        {"getKsn", &C::getKsn},
        {"cancelCheckCard", &C::cancelCheckCard},
        {"cancelSelectApplication", &C::cancelSelectApplication},
        {"bypassPinEntry", &C::bypassPinEntry},
        {"cancelPinEntry", &C::cancelPinEntry},
        {"readGprsSettings", &C::readGprsSettings},
        {"readWiFiSettings", &C::readWiFiSettings},
        {"powerOffIcc", &C::powerOffIcc},
        {"disableInjectMasterKey", &C::disableInjectMasterKey},
    };
    for (const auto& [name, op] : plain)
        if (functionName == name) {
            (this->*op)();
            return true;
        }
    // These three take a plain dictionary. Without one the name falls through to the feature
    // operations and, if they do not take it either, to the refusal. The result of setAmount is
    // not passed on.
    if (functionName == "setAmount" && input) {
        setAmount(*input);
        return true;
    }
    if (functionName == "displayPrompt" && input) {
        displayPrompt(*input);
        return true;
    }
    if (functionName == "genericCancel" && input) {
        genericCancel(*input);
        return true;
    }
    // Asked last, so a name handled above never reaches the feature operations.
    if (performFeatureOperationByName(functionName, input)) return true;
    printDebugMessage("Unknown operation to replay: " + functionName);
    return false;
}

// ---------------------------------------------------------------- capabilities

bool C::isProductHasLCD() const {
    // Contains all the keypad prefixes plus three more, so a listed product with a keypad also has
    // a display. setAmount relies on this to decide whether to send at once; a prefix added to the
    // keypad list normally belongs here too.
    return productStartsWithOneOf({"0300", "0500", "0900", "0C00", "0D00", "0E00", "0F00", "ZRC1", "ZRC2", "ZRP2"});
}

bool C::isProductHasKeypad() const {
    return productStartsWithOneOf({"0300", "0500", "0900", "0C00", "0D00", "0E00", "0F00"});
}

int C::getDefaultValueByProductID_pinEntryKeySource() const {
    // A product that is not yet known has no keypad by this test and therefore gets Source00.
    return isProductHasKeypad() ? EmvDevice3_GlobalEnum_PinEntrySource_Source01 : EmvDevice3_GlobalEnum_PinEntrySource_Source00;
}

// ---------------------------------------------------------------- amount

bool C::setAmount(const Dictionary& amountDataDict) {
    // The copy is what gets validated and sent. A stored preset keeps the caller's dictionary
    // unchanged, including a currency exponent removed here for format 3.
    Dictionary copy = amountDataDict;
    const int format = getApiCoreFormat();
    if (format == 3) copy.remove("currencyExponent");
    // Checked before anything is stored or sent, so an invalid amount leaves an earlier preset in
    // place.
    if (!EmvDevice3_Amount::isValidAmount_InputData_StartEmvOrSetAmount(copy)) return false;
    auto keepPreset = [&] {
        // Reads the whole dictionary, changes one entry and writes it back, so the other amount
        // entries survive.
        Dictionary amounts = data().amountDataDict();
        amounts.set(kPresetAmountKey, amountDataDict);
        data().setAmountDataDict(amounts);
    };
    // Comes before the format branch and the send gate: while the product is unknown the amount is
    // only kept. True then means accepted, not sent.
    if (isUnknownProduct()) {
        keepPreset();
        printDebugMessage("--- 💾 Store the amount in API (isUnknownProduct: YES) ---");
        return true;
    }
    // The legacy path has its own result and skips both the gate below and the preset.
    if (format == 1 || format == 3) return forwardToLegacy("setAmount:", Value(copy));
    if (!isAllowToSendCommand("HostCmd_SetAmount_0x8206", "setAmount", copy)) return false;
    const auto requested = data().amountDataDict().boolean(kRequestSetAmountKey);
    if (requested.isFound()) printDebugMessage(std::string("isRequestSetAmountByDevice: ") +
                                               (requested.value() ? "YES" : "NO"));
    // Sends now if the product has a display or if the device has asked for the amount. Only the
    // presence of the request entry counts: an entry holding NO sends as well. In all other cases
    // the amount is kept as a preset.
    if (isProductHasLCD() || data().amountDataDict().contains(kRequestSetAmountKey)) {
        sendHostCommand("HostCmd_SetAmount_0x8206",
                        EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(copy));
        // The amount is on its way, so an older preset must not be used for a later transaction.
        data().clearPresetAmountData();
        return true;
    }
    keepPreset();
    return true;
}

void C::cancelSetAmount() {
    // Done before the gate, so the stored amount is gone even when the cancel command itself is
    // refused.
    data().clearPresetAmountData();
    if (!isAllowToSendCommand("HostCmd_GenericCancel_0x8010", "cancelSetAmount", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("cancelSetAmount", Value());
        return;
    }
    if (format != 10) return;
    Bytes payload;
    // The cancel command is generic; DF59 carries the id of the command to be cancelled, here the
    // one for setting the amount.
    appendTlv(payload, "DF59", EmvDevice3_FormatProtocol::sharedInstance().commandID("HostCmd_SetAmount_0x8206"));
    sendHostCommand("HostCmd_GenericCancel_0x8010", payload);
}

// ---------------------------------------------------------------- link, power, identity

void C::forceDisconnectBT() {
    const int format = getApiCoreFormat();
    // Format 1 gets no command and no error. There is no send gate in this method, so a disconnect
    // is not held back by a command that is waiting.
    if (format == 1) return;
    if (format == 3) {
        forwardToLegacy("forceDisconnectBTv2_OldCmdFormat", Value());
        return;
    }
    // Set before sending, so that an answer arriving at once already finds the mark.
    data().setIsWaitingForceDisconnectResult(true);
    sendHostCommand("HostCmd_ForceDisconnectBT_0x802A", {});
}

bool C::mayTakeDeviceInfoType() {
    // The type says whose the next device-information answer is. While a
    // command waits for its answer, or a call already waits for Init, the
    // send gate refuses this request, and the type still belongs to the one
    // before: rewriting it would hand that caller's answer to this one.
    std::lock_guard lock(data().mutex());
    // Both tests run under the data lock, so another thread using that lock cannot change the data
    // between them.
    if (getEmvDevice3_MainControllerState() == kState_WaitingForResponse) return false;
    // With a known product the state test above decides alone; a call waiting for Init matters
    // only while the product is unknown.
    return !isUnknownProduct() || !isCallWaitingForInit();
}

bool C::isCallWaitingForInit() const {
    const auto waiting = data().getCurrDeviceInfoDictionaryWithKey(kEmvDevice3_Wrapper_FunctionName);
    const std::string* waitingName = waiting ? waiting->ifText() : nullptr;
    // An empty name counts as no waiting call.
    return waitingName && !waitingName->empty();
}

void C::isDeviceHere() {
    // Only the mark is conditional. The request below is made in any case, so that the send gate
    // can answer it.
    if (mayTakeDeviceInfoType())
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoTypeKey, "isDeviceHere"); });
    getDeviceInfo_Internal();
}

void C::getDeviceInfo() {
    if (mayTakeDeviceInfoType())
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoTypeKey, "getDeviceInfo"); });
    getDeviceInfo_Internal();
}

void C::getDeviceInfo_Internal() {
    if (!isAllowToSendCommand("HostCmd_GetDeviceInfo_0x8000", "getDeviceInfo_Internal", std::nullopt)) return;
    // The type set by isDeviceHere or getDeviceInfo chooses the path. Format 1 has a separate
    // presence check and forwards nothing for a type it does not know; format 3 uses the full
    // device information for every type.
    const std::string type = data().outCmdDictionary().textOr(kDeviceInfoTypeKey);
    const int format = getApiCoreFormat();
    if (format == 1) {
        if (type == "isDeviceHere") forwardToLegacy("isDeviceHere", Value());
        else if (type == "getDeviceInfo" || type == "getDeviceInfo_OTA") forwardToLegacy("getDeviceInfo", Value());
        return;
    }
    if (format == 3) {
        forwardToLegacy("getDeviceInfo", Value());
        return;
    }
    if (format != 10) return;
    std::string dol = kDefaultDeviceInfoDol;
    if (type == "getDeviceInfo_OTA") {
        const std::string stored = data().outCmdDictionary().textOr(kDeviceInfoDolKey);
        // A list stored for the update is used once and then blanked, so the next request falls
        // back to the default list.
        if (!stored.empty()) {
            dol = stored;
            data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoDolKey, ""); });
        }
    }
    Bytes payload;
    appendTlv(payload, "DF0A", dol);
    sendHostCommand("HostCmd_GetDeviceInfo_0x8000", payload);
}

void C::powerDown() {
    // The gate comes first, so the "not support" error is raised only for a request that could
    // otherwise have been sent.
    if (!isAllowToSendCommand("HostCmd_powerDown_0x8004", "powerDown", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
        return;
    }
    if (format == 10) sendHostCommand("HostCmd_powerDown_0x8004", {});
}

void C::enterStandbyMode() {
    if (!isAllowToSendCommand("HostCmd_enterStandbyMode_0x8312", "enterStandbyMode", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
        return;
    }
    // The command has no payload. A format other than 1, 3 or 10 ends here without a command or an
    // error.
    if (format == 10) sendHostCommand("HostCmd_enterStandbyMode_0x8312", {});
}

void C::getKsn() {
    if (!isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        // Format 1 has an operation of its own for the serial numbers; format 3 takes them from
        // the device information.
        forwardToLegacy(format == 1 ? "getKsn" : "getDeviceInfo", Value());
        return;
    }
    if (format != 10) return;
    Bytes payload;
    // Uses the same DF0A tag as getDeviceInfo_Internal, with a shorter list.
    appendTlv(payload, "DF0A", "DF05DF06DF07DF08DF31D8DF8349DF834A");
    sendHostCommand("HostCmd_GetKsn_0x8238", payload);
}

// ---------------------------------------------------------------- EMV card data

void C::sendEmvCardDataCommand(const std::string& cmdName, const std::string& functionName,
                               const std::optional<Dictionary>& input, bool withSelectTimeout) {
    if (!isAllowToSendCommand(cmdName, functionName, input)) return;
    const int format = getApiCoreFormat();
    // True for both getEmvCardData and getEmvCardNumber, which share one host command; only
    // functionName tells them apart from here on.
    const bool isCardData = cmdName == "HostCmd_GetEmvCardData_0x822E";
    if (format == 1 || format == 3) {
        if (!isCardData) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kFirmwareNotSupported);
            return;
        }
        const bool number = functionName == "getEmvCardNumber";
        // The ZodeRer reader has one card-data command: its answer is cut to
        // the card number when this mark says that is what was asked.
        if (format == 3)
            data().updateOutCmdDictionary([number](Dictionary& d) { d.set(kIsGetEmvCardNumberKey, number); });
        // Format 1 has a separate operation for the number. Format 3 gets the general one and
        // depends on the mark set just above.
        forwardToLegacy(format == 1 && number ? "getEmvCardNumber" : "getEmvCardData",
                        input ? Value(*input) : Value());
        return;
    }
    if (format != 10) return;
    const Dictionary in = input.value_or(Dictionary{});
    Bytes payload;
    // DF23 is sent only if the caller gave the setting; an absent entry is not the same as NO,
    // which sends "00".
    if (auto v = in.boolean("autoSelectApplication")) appendTlv(payload, "DF23", v.value() ? "01" : "00");
    std::optional<int> cardWait;
    if (in.contains("checkCardTimeout")) {
        // An invalid timeout ends the whole request; timeoutDigits has already reported why.
        const auto digits = timeoutDigits(in, "checkCardTimeout");
        if (!digits) return;
        appendTlv(payload, "DF60", *digits);
        // std::stoi reads base 10, so "0120" is 120 seconds. The value goes to the reader in DF60
        // and to sendHostCommand as the wait for this command.
        cardWait = std::stoi(*digits);
    }
    if (withSelectTimeout && in.contains("selectApplicationTimeout")) {
        const auto digits = timeoutDigits(in, "selectApplicationTimeout");
        if (!digits) return;
        appendTlv(payload, "DF64", *digits);
    }
    if (!isCardData && !withSelectTimeout) return;
    // Both log commands start with an empty result array, so entries of an earlier log do not mix
    // with the new ones. Balance and card data leave the array alone.
    if (cmdName != "HostCmd_GetEmvCardBalance_0x8274" && !isCardData) data().setEmvTransactionLogResultArray({});
    Dictionary flags;
    // Written as true or false on each card-data request, so the mark of an earlier number request
    // cannot cut the answer to a full one.
    if (isCardData) flags.set(kIsGetEmvCardNumberKey, functionName == "getEmvCardNumber");
    sendHostCommand(cmdName, payload, flags, cardWait);
}

void C::getEmvCardData(const std::optional<Dictionary>& input) {
    sendEmvCardDataCommand("HostCmd_GetEmvCardData_0x822E", "getEmvCardData", input, false);
}

void C::getEmvCardNumber(const std::optional<Dictionary>& input) {
    sendEmvCardDataCommand("HostCmd_GetEmvCardData_0x822E", "getEmvCardNumber", input, false);
}

void C::getEmvCardBalance(const std::optional<Dictionary>& input) {
    sendEmvCardDataCommand("HostCmd_GetEmvCardBalance_0x8274", "getEmvCardBalance", input, true);
}

void C::getEmvTransactionLog(const std::optional<Dictionary>& input) {
    sendEmvCardDataCommand("HostCmd_GetEmvTransactionLog_0x8278", "getEmvTransactionLog", input, true);
}

void C::getEmvLoadLog(const std::optional<Dictionary>& input) {
    sendEmvCardDataCommand("HostCmd_GetEmvLoadLog_0x827C", "getEmvLoadLog", input, true);
}

void C::getMagStripeCardNumber() {
    // There is no host command of its own: the number is read by an ordinary swipe check with a
    // 120 second timeout and no PIN entry. The mark added below travels in the request and tells
    // it from a normal card check.
    Dictionary request{{"checkCardMode", EmvDevice3_GlobalEnum_CheckCardMode_Swipe},
                       {"checkCardTimeout", 120},
                       {"requirePinEntry", false}};
    request.set(kIsGetMagStripeCardNumberKey, true);
    checkCard_Internal(request);
}

}  // namespace trovix
