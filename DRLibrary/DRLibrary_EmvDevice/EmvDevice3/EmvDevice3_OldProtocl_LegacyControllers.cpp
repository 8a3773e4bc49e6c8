/*
 * Forwards an operation, given by name with a loosely typed value, to the legacy controller of its
 * API-core format. The ZodeRer0 side looks the name up in a map of adapters that check the input
 * first; an adapter returning false has not called the controller, and the caller of the map then
 * raises the invalid-input error. The ZodIdiza0 side walks a list of rows that put defaults in
 * place of absent or mistyped input and call the controller regardless. A name neither side knows
 * ends in the not-available report. The returned bool carries the answer of "setAmount:" alone, so
 * false is the normal result of every other operation.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "Platform/Crypto/SecureWipe.h"
#include "Platform/Logging/Log.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_OldProtocl_LegacyControllers;

// The static is set up once, even when threads race for the first call. Since the heap-held
// pointer is never deleted, the instance outlives every static destructor that might still use it
// at process exit. Callers receive their own shared pointer.
std::shared_ptr<C> C::sharedInstance() {
    static auto* instance = new std::shared_ptr<C>(new C());  // lives until the process ends
    return *instance;
}

// Every unknown name is logged, but two of them stop there and never reach the app's error
// callback.
void C::reportNotAvailable(const std::string& operation) {
    platform::logDebug("No legacy controller serves " + operation);
    // The link's own disconnect and the update pass-through ask nothing of the app.
    if (operation == "forceDisconnectBTv2_OldCmdFormat" || operation == "zodeRer0Ota:") return;
    // The name is cut at its first colon: "sendApdu:apduLength:" is reported as "sendApdu is not
    // available". Without a colon, find gives npos and substr keeps the whole name.
    EmvDevice3_MainController::sharedController()->TriggerCallback_onError(
        EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, operation.substr(0, operation.find(':')) + " is not available");
}

// Formats are matched by exact number, so anything but 1 and 3 is reported as not available and no
// controller is touched. Operation names must arrive with their colons, because both tables
// compare the full string.
bool C::perform(int apiCoreFormat, const std::string& operation, const Value& input) {
    if (apiCoreFormat == kApiCoreFormat_ZodeRer0) return performZodeRer0(operation, input);
    if (apiCoreFormat == kApiCoreFormat_ZodIdiza0) return performZodIdiza0(operation, input);
    reportNotAvailable(operation);
    return false;
}

namespace {
using ZR = EmvDevice3_ZROldProtocl_MainController;

// A request that reached the legacy controller without the input it needs.
void reportMissingInput(const std::string& operation) {
    // Serves absent input and input of the wrong kind alike, since the adapters return the same
    // false for both. The name is shortened at the first colon, as in the not-available message.
    EmvDevice3_MainController::sharedController()->TriggerCallback_onError(
        EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
        "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Missing input for " + operation.substr(0, operation.find(':')) +
            ".");
}

// The ZodeRer operations by name; each returns NO when its input is not of
// the kind it takes.
using ZROperation = std::function<bool(ZR&, const Value&)>;
// The small factories below turn a member function of the controller into an adapter with one
// common signature. They capture the member pointer by value, so the adapters stay valid after the
// factories go out of scope. An operation without input ignores the value and, through the comma
// expression, returns true.
const std::map<std::string, ZROperation>& zodeRer0Operations() {
    const auto none = [](void (ZR::*op)()) { return ZROperation([op](ZR& zr, const Value&) { return (zr.*op)(), true; }); };
    // With `optional` set, a null value is passed on as empty bytes. A value of another kind is
    // refused even then, so a mistyped argument is not mistaken for an omitted one.
    const auto bytes = [](void (ZR::*op)(const Bytes&), bool optional) {
        return ZROperation([op, optional](ZR& zr, const Value& in) {
            const Bytes* b = in.ifBytes();
            if (!b && !(optional && in.isNull())) return false;
            (zr.*op)(b ? *b : Bytes{});
            return true;
        });
    };
    // Follows the same rule as `bytes`: null becomes an empty string only where the table marks
    // the text optional, and other kinds are refused.
    const auto text = [](void (ZR::*op)(const std::string&), bool optional) {
        return ZROperation([op, optional](ZR& zr, const Value& in) {
            const std::string* t = in.ifText();
            if (!t && !(optional && in.isNull())) return false;
            (zr.*op)(t ? *t : std::string());
            return true;
        });
    };
    // Accepts a bool or whatever toSigned can read as an integer, with the bool taking precedence.
    // A number counts as true unless it is zero, so 2 gives true and 0 gives false; a value that
    // is neither is refused.
    const auto flag = [](void (ZR::*op)(bool)) {
        return ZROperation([op](ZR& zr, const Value& in) {
            const bool* b = in.ifBool();
            const auto n = in.toSigned();
            if (!b && !n) return false;
            (zr.*op)(b ? *b : *n != 0);
            return true;
        });
    };
    // Has no optional form: null is refused like any other kind, so these operations need at least
    // an empty dictionary.
    const auto dictionary = [](void (ZR::*op)(const Dictionary&)) {
        return ZROperation([op](ZR& zr, const Value& in) {
            const Dictionary* d = in.ifDictionary();
            if (!d) return false;
            (zr.*op)(*d);
            return true;
        });
    };
    // Built on the first call and shared by later ones. The flag after a bytes or text operation
    // says whether null input may stand for an empty argument; a new entry has to choose it
    // deliberately.
    static const std::map<std::string, ZROperation> table{
        {"getDeviceInfo", none(&ZR::getDeviceInfo)},
        {"checkCard:", dictionary(&ZR::checkCard)},
        {"cancelCheckCard", none(&ZR::cancelCheckCard)},
        {"getEmvCardData", none(&ZR::getEmvCardData)},
        {"forceDisconnectBTv2_OldCmdFormat", none(&ZR::forceDisconnectBTv2_OldCmdFormat)},
        {"startEmvWithData:tlvDataDict:",
         [](ZR& zr, const Value& in) {
             // Two arguments travel in one outer dictionary. Only the outer one is required; an
             // inner dictionary that is absent is handed over as an empty one.
             const Dictionary* d = in.ifDictionary();
             if (!d) return false;
             zr.startEmvWithData(d->dictionary("emvStartDataDict").valueOr(Dictionary{}),
                                 d->dictionary("tlvDataDict").valueOr(Dictionary{}));
             return true;
         }},
        {"selectApplication:",
         [](ZR& zr, const Value& in) {
             // Any integer is passed on, negative ones included; the range is not checked here.
             const auto index = in.toSigned();
             if (!index) return false;
             zr.selectApplication(*index);
             return true;
         }},
        {"cancelSelectApplication", none(&ZR::cancelSelectApplication)},
        {"sendServerConnectivity:", flag(&ZR::sendServerConnectivity)},
        {"sendOnlineProcessResult:", text(&ZR::sendOnlineProcessResult, true)},
        {"sendFinalConfirmResult:", flag(&ZR::sendFinalConfirmResult)},
        {"sendVerifyIDResult:", flag(&ZR::sendVerifyIDResult)},
        {"startPinEntry:", bytes(&ZR::startPinEntry, true)},
        {"bypassPinEntry", none(&ZR::bypassPinEntry)},
        {"cancelPinEntry", none(&ZR::cancelPinEntry)},
        {"powerOnIcc", none(&ZR::powerOnIcc)},
        {"powerOffIcc", none(&ZR::powerOffIcc)},
        {"sendApdu:apduLength:",
         [](ZR& zr, const Value& in) {
             const Dictionary* d = in.ifDictionary();
             // A null `d` yields nullopt for both fields, so the single test below covers a
             // missing dictionary, a missing text and a missing length.
             const auto apdu = d ? d->text("apdu").optional() : std::nullopt;
             const auto length = d ? d->signedInteger("apduLength").optional() : std::nullopt;
             if (!apdu || !length) return false;
             zr.sendApdu(*apdu, *length);
             return true;
         }},
        {"sendApduWithPkcs7Padding:", text(&ZR::sendApduWithPkcs7Padding, false)},
        {"injectSessionKey:", dictionary(&ZR::injectSessionKey)},
        {"keyExchange:", bytes(&ZR::keyExchange, true)},
        {"encryptData:", text(&ZR::encryptData, false)},
        {"getCAPKList", none(&ZR::getCAPKList)},
        {"getCAPKDetail:", bytes(&ZR::getCAPKDetail, false)},
        {"findCAPKLocation:", bytes(&ZR::findCAPKLocation, false)},
        {"updateCAPK:", bytes(&ZR::updateCAPK, false)},
        {"getEmvReportList", none(&ZR::getEmvReportList)},
        {"getEmvReport:", bytes(&ZR::getEmvReport, false)},
        {"readTerminalSetting:", text(&ZR::readTerminalSetting, false)},
        {"updateTerminalSetting:", text(&ZR::updateTerminalSetting, true)},
        {"startGetPhoneNumber", none(&ZR::startGetPhoneNumber)},
        {"cancelGetPhoneNumber", none(&ZR::cancelGetPhoneNumber)},
        {"zodeRer0Ota:", text(&ZR::zodeRer0Ota, false)},
        {"cancelSetAmount", none(&ZR::cancelSetAmount)},
        {"enableInputAmount:", dictionary(&ZR::enableInputAmount)},
        {"disableInputAmount", none(&ZR::disableInputAmount)},
        {"ZR0_sendPrintData:",
         [](ZR& zr, const Value& in) {
             // The value is passed on unexamined, so this entry never leads to the missing-input
             // error; the controller has to judge the input itself.
             zr.ZR0_sendPrintData(in);
             return true;
         }},
    };
    return table;
}
}  // namespace

// The binding operations and "setAmount:" are tested before the table because they do not fit its
// adapters: they take an object, tolerate absent input or return an answer.
bool C::performZodeRer0(const std::string& operation, const Value& input) {
    auto zr = EmvDevice3_ZROldProtocl_MainController::sharedController();
    if (operation == "setDelegate:") {
        // The engine stores its delegate as a weak pointer, so whoever binds one must keep it
        // alive.
        zr->setDelegate(input.objectAs<EmvDevice3_ZROldProtocl_MainControllerDelegate>());
    } else if (operation == "clearCurrDeviceInfoDictionary") {
        zr->clearCurrDeviceInfoDictionary();
    } else if (operation == "updateControllerDelegateSetting:") {
        // Input that is not an integer becomes setting 0 instead of raising the missing-input
        // error.
        zr->updateControllerDelegateSetting(static_cast<int>(input.toSigned().value_or(0)));
    } else if (operation == "setAmount:") {
        // The one request whose caller hears whether it went out.
        if (const Dictionary* d = input.ifDictionary()) return zr->setAmount(*d);
        // Reached only when the amount is not a dictionary; control then falls through to the
        // false at the end, which here does mean that nothing was sent.
        reportMissingInput(operation);
    } else if (const auto& ops = zodeRer0Operations(); ops.count(operation)) {
        // `at` cannot throw here, as the condition has just found the name. False from the adapter
        // means its controller method was not run.
        if (!ops.at(operation)(*zr, input)) reportMissingInput(operation);
    } else {
        reportNotAvailable(operation);
    }
    // Also the result of operations that went through; their outcome comes by way of the delegate
    // or the error callback, not from this value.
    return false;
}

namespace {
// These three helpers let the rows below call without checking: a value of another kind, null
// included, turns into an empty string, dictionary or byte list. The result is a separate object
// that the row owns.
std::string textOf(const Value& v) { return v.ifText() ? *v.ifText() : std::string(); }
platform::Dictionary dictionaryOf(const Value& v) { return v.ifDictionary() ? *v.ifDictionary() : platform::Dictionary(); }
platform::Bytes bytesOf(const Value& v) { return v.ifBytes() ? *v.ifBytes() : platform::Bytes(); }
}  // namespace

// Unlike the ZodeRer0 side, this one never raises the missing-input error. A missing integer goes
// out as -1, and a flag is read through ifBool alone, without the integer fallback, so anything
// not held as a bool counts as false. The controller therefore has to recognise such defaults
// itself.
bool C::performZodIdiza0(const std::string& operation, const Value& input) {
    using ZI = EmvDevice3_ZIOldProtocl_MainController;
    auto zi = ZI::sharedController();
    if (operation == "setDelegate:") {
        zi->setDelegate(input.objectAs<EmvDevice3_ZIOldProtocl_MainControllerDelegate>());
        return false;
    }
    // This name has no colon and takes no input, whereas the ZodeRer0 operation is
    // "updateControllerDelegateSetting:". The two are not interchangeable, since the colon form
    // would match no row here.
    if (operation == "updateControllerDelegateSetting") {
        zi->updateControllerDelegateSetting();
        return false;
    }
    // One row per forwarded host command; only the amount answers YES or NO.
    static const std::vector<std::pair<std::string, std::function<bool(ZI&, const Value&)>>> rows = {
        {"setAmount:", [](ZI& z, const Value& v) { return z.setAmount(dictionaryOf(v)); }},
        {"cancelSetAmount", [](ZI& z, const Value&) { z.cancelSetAmount(); return false; }},
        {"checkCard:", [](ZI& z, const Value& v) { z.checkCard(dictionaryOf(v)); return false; }},
        {"cancelCheckCard", [](ZI& z, const Value&) { z.cancelCheckCard(); return false; }},
        {"startEmvWithData:", [](ZI& z, const Value& v) { z.startEmvWithData(dictionaryOf(v)); return false; }},
        {"startEmv:", [](ZI& z, const Value& v) { z.startEmv(v.toSigned().value_or(-1)); return false; }},
        {"sendTerminalTime:", [](ZI& z, const Value& v) { z.sendTerminalTime(textOf(v)); return false; }},
        {"selectApplication:", [](ZI& z, const Value& v) { z.selectApplication(v.toSigned().value_or(-1)); return false; }},
        {"cancelSelectApplication", [](ZI& z, const Value&) { z.cancelSelectApplication(); return false; }},
        {"sendPinEntryResult:", [](ZI& z, const Value& v) { z.sendPinEntryResult(textOf(v)); return false; }},
        {"bypassPinEntry", [](ZI& z, const Value&) { z.bypassPinEntry(); return false; }},
        {"cancelPinEntry", [](ZI& z, const Value&) { z.cancelPinEntry(); return false; }},
        {"sendServerConnectivity:", [](ZI& z, const Value& v) { z.sendServerConnectivity(v.ifBool() && *v.ifBool()); return false; }},
        {"sendOnlineProcessResult:", [](ZI& z, const Value& v) { z.sendOnlineProcessResult(textOf(v)); return false; }},
        {"sendFinalConfirmResult:", [](ZI& z, const Value& v) { z.sendFinalConfirmResult(v.ifBool() && *v.ifBool()); return false; }},
        {"sendVerifyIDResult:", [](ZI& z, const Value& v) { z.sendVerifyIDResult(v.ifBool() && *v.ifBool()); return false; }},
        {"isDeviceHere", [](ZI& z, const Value&) { z.isDeviceHere(); return false; }},
        {"getDeviceInfo", [](ZI& z, const Value&) { z.getDeviceInfo(); return false; }},
        {"getKsn", [](ZI& z, const Value&) { z.getKsn(); return false; }},
        {"getEmvCardData", [](ZI& z, const Value&) { z.getEmvCardData(); return false; }},
        {"getEmvCardNumber", [](ZI& z, const Value&) { z.getEmvCardNumber(); return false; }},
        {"readTerminalSetting:", [](ZI& z, const Value& v) { z.readTerminalSetting(textOf(v)); return false; }},
        {"updateTerminalSetting:", [](ZI& z, const Value& v) { z.updateTerminalSetting(textOf(v)); return false; }},
        {"encryptPin:pan:", [](ZI& z, const Value& v) {
             // The clear PIN and PAN are wiped here once the command holds them.
             platform::Dictionary in = dictionaryOf(v);
             // `in`, `pin` and `pan` are three local holders of the clear values, so each needs
             // its own wipe. The wipes must stay after encryptPin, which still reads the two
             // strings.
             std::string pin = in.textOr("pin");
             std::string pan = in.textOr("pan");
             z.encryptPin(pin, pan);
             platform::secureWipe(pin);
             platform::secureWipe(pan);
             EmvDevice3_InjectMasterKeyUtility::wipe(in);
             return false;
         }},
        {"encryptData:", [](ZI& z, const Value& v) { z.encryptData(textOf(v)); return false; }},
        {"powerOnIcc", [](ZI& z, const Value&) { z.powerOnIcc(); return false; }},
        {"powerOffIcc", [](ZI& z, const Value&) { z.powerOffIcc(); return false; }},
        {"sendApdu:apduLength:", [](ZI& z, const Value& v) {
             const platform::Dictionary in = dictionaryOf(v);
             // An absent length is sent on as -1, so the controller can tell it from a real length
             // of 0.
             z.sendApdu(in.textOr("apdu"), in.signedInteger("apduLength").valueOr(-1));
             return false;
         }},
        {"sendApduWithPkcs7Padding:", [](ZI& z, const Value& v) { z.sendApduWithPkcs7Padding(textOf(v)); return false; }},
        {"ruvazExchangeApdu:", [](ZI& z, const Value& v) { z.ruvazExchangeApdu(textOf(v)); return false; }},
        {"ruvazBatchExchangeApdu:", [](ZI& z, const Value& v) { z.ruvazBatchExchangeApdu(dictionaryOf(v)); return false; }},
        {"getCAPKList", [](ZI& z, const Value&) { z.getCAPKList(); return false; }},
        {"getCAPKDetail:", [](ZI& z, const Value& v) { z.getCAPKDetail(bytesOf(v)); return false; }},
        {"findCAPKLocation:", [](ZI& z, const Value& v) { z.findCAPKLocation(bytesOf(v)); return false; }},
        {"updateCAPK:", [](ZI& z, const Value& v) { z.updateCAPK(bytesOf(v)); return false; }},
        {"getEmvReportList", [](ZI& z, const Value&) { z.getEmvReportList(); return false; }},
        {"getEmvReport:", [](ZI& z, const Value& v) { z.getEmvReport(bytesOf(v)); return false; }},
    };
    // The names are compared in order and the first match decides. Its result is returned as it
    // is, so a new row must return false unless its caller really awaits an answer.
    for (const auto& [name, row] : rows)
        if (name == operation) return row(*zi, input);
    // Reached only when no row matched, so a call gives either one controller call or one report,
    // not both.
    reportNotAvailable(operation);
    return false;
}

}  // namespace trovix
