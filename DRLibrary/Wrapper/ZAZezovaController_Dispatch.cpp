// ZAZezovaController: the callback dispatcher. Each callback record of the
// protocol controller is named, passed through the Bluetooth-disconnect
// gate, converted where its row says so and turned into typed delegate calls
// posted to the main queue (the dispatch table is in _DispatchTable.cpp). A
// delivery reads the delegate when it runs and skips every operation the
// delegate does not answer.
//
// Runs on the main queue (the echo result on the protocol controller's
// thread); deliveries run on the main queue.
#include "DRLibrary/Wrapper/ZAZezovaController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/Redaction.h"

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Op = ZAZezovaControllerDelegate::Operation;
using Source = ZAZezovaController::ArgumentSource;

namespace {

// Expects a name already cut down by callbackNameOf, so "PS_onBTv4Disconnected:" must have become
// "onBTv4Disconnected" first. The three spellings share one flag in dispatch, so a disconnect
// reported under two of them counts as one.
bool isDisconnectName(const std::string& name) {
    return name == "onBTDisconnected" || name == "onBTv2Disconnected" || name == "onBTv4Disconnected";
}

// Replaces in a single pass and resumes after the inserted text, so a replacement that contains
// the pattern is not replaced again. A match formed by the removal itself stays: taking "PS_" out
// of "PSPS__" leaves "PS_". The pattern must not be empty, because an empty one matches at each
// position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Typed readers of delivery arguments; a missing argument reads as its default.
const Value* at(const std::vector<Value>& a, std::size_t i) { return i < a.size() ? &a[i] : nullptr; }
// False stands for a missing argument, for a value that holds no bool and for a real false alike;
// the delegate cannot tell them apart.
bool B(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const bool* b = v ? v->ifBool() : nullptr;
    return b && *b;
}
// Reads enum arguments. Zero is also the default for a missing argument, so the delegate then gets
// whichever enum member has the value 0. A negative number wraps around in the cast to unsigned.
unsigned U(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const auto n = v ? v->toSigned() : std::nullopt;
    return n ? static_cast<unsigned>(*n) : 0u;
}
// Used for plain numbers such as the ATR length or the print index, where a missing argument
// cannot be told from a genuine 0.
int I(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const auto n = v ? v->toSigned() : std::nullopt;
    return n ? static_cast<int>(*n) : 0;
}
// Returns a copy, so the text handed to the delegate does not depend on the argument list. Use OS
// where the delegate has to tell a missing text from an empty one.
std::string S(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const std::string* t = v ? v->ifText() : nullptr;
    return t ? *t : std::string();
}
// The counterpart of S that keeps absence visible. It pairs with Source::RawText1, which yields an
// empty Value when the record has no text; that reaches the delegate as nullopt.
std::optional<std::string> OS(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const std::string* t = v ? v->ifText() : nullptr;
    return t ? std::optional<std::string>(*t) : std::nullopt;
}
// Absence is lost here: a missing dictionary and an empty one both arrive as an empty dictionary.
Dictionary D(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const Dictionary* d = v ? v->ifDictionary() : nullptr;
    return d ? *d : Dictionary();
}
// Pairs with Source::RawDict, so a record without a dictionary reaches the delegate as nullopt and
// not as an empty dictionary.
std::optional<Dictionary> OD(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const Dictionary* d = v ? v->ifDictionary() : nullptr;
    return d ? std::optional<Dictionary>(*d) : std::nullopt;
}
Array A(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const Array* l = v ? v->ifArray() : nullptr;
    return l ? *l : Array();
}
// Gives a null reference when the record carried no object, so delegate methods fed from here,
// such as onBTConnected, can receive null.
platform::ObjectRef O(const std::vector<Value>& a, std::size_t i) {
    const Value* v = at(a, i);
    const platform::ObjectRef* o = v ? v->ifObject() : nullptr;
    return o ? *o : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- names and arguments

std::string ZAZezovaController::callbackNameOf(const Dictionary& record) {
    // A record without a name yields an empty string. That finds no row, so such a record ends
    // after the header line in dispatch.
    const auto text = record.text(kEmvDevice3_Wrapper_CallbackName);
    if (!text) return {};
    std::string name = text.value();
    // Removes the marker wherever it stands in the name, not just at the front.
    replaceAll(name, "PS_", "");
    // Cuts a selector-style name at its first colon: "PS_onError:message:" ends as "onError".
    // Without a colon, find returns npos and substr keeps the whole name.
    return name.substr(0, name.find(':'));
}

// Makes the same lookup as Source::Enum, so a debug line built from it shows the value that the
// delegate receives. The callback name takes part in the lookup.
unsigned ZAZezovaController::DebugContext::enumValue() const {
    return static_cast<unsigned>(getLocalEnum(record, kEmvDevice3_Wrapper_EnumValue1, name));
}

// Fetches one delegate argument from the record. Debug lines call it too, which keeps the logged
// value equal to the delivered one. Only ConvertedDict looks at the converted dictionary; the
// other sources read the record itself.
Value ZAZezovaController::argumentValue(ArgumentSource source, const std::string& name, const Dictionary& record,
                                        const Dictionary& converted) {
    using M = EmvDevice3_MainController;
    switch (source) {
        case Source::Flag: return M::getDictData_BoolValue(record);
        case Source::Enum:
            return static_cast<unsigned>(getLocalEnum(record, kEmvDevice3_Wrapper_EnumValue1, name));
        // The presence test has to come before the lookup: a record without an enum value means
        // swipe or insert here, and getLocalEnum alone would not express that default.
        case Source::WaitingCardMode:
            if (!record.contains(kEmvDevice3_Wrapper_EnumValue1))
                return static_cast<unsigned>(ZAZezovaCheckCardMode_SwipeOrInsert);
            return static_cast<unsigned>(getLocalEnum(record, kEmvDevice3_Wrapper_EnumValue1, name));
        case Source::Int: return M::getDictData_IntValue(record, kEmvDevice3_Wrapper_IntValue1);
        case Source::Text1: return M::getDictData_StringData(record, kEmvDevice3_Wrapper_StringData1);
        case Source::Text2: return M::getDictData_StringData(record, kEmvDevice3_Wrapper_StringData2);
        // The longer prefix must go first. "EmvDevice3_GlobalEnum_Timeout on EmvDevice3" becomes
        // "Timeout on EmvDevice3" and then "Timeout on ZAZezova3". In the other order the prefix
        // would turn into "ZAZezova3_GlobalEnum_" and no longer match.
        case Source::ErrorText: {
            std::string text = M::getDictData_StringData(record, kEmvDevice3_Wrapper_StringData1);
            replaceAll(text, "EmvDevice3_GlobalEnum_", "");
            replaceAll(text, "EmvDevice", "ZAZezova");
            return text;
        }
        case Source::ResultText: return M::getDictData_BoolValue(record) ? "Success" : "Failed";
        // Unlike Text1, this keeps a missing text as an empty Value, which OS then turns into
        // nullopt.
        case Source::RawText1: {
            const auto text = record.text(kEmvDevice3_Wrapper_StringData1);
            return text ? Value(text.value()) : Value();
        }
        case Source::Dict: return M::getDictData_DictData(record);
        // Keeps a missing dictionary distinct from an empty one, for the operations that read it
        // through OD.
        case Source::RawDict: {
            const auto dict = record.dictionary(kEmvDevice3_Wrapper_DictData);
            return dict ? Value(dict.value()) : Value();
        }
        // Already worked out once in dispatch. A row whose conversion is None gets an empty
        // dictionary here, so a row that uses this source must also name a rule.
        case Source::ConvertedDict: return converted;
        case Source::Array1: return M::getDictData_ArrayData(record);
        // A record without the second list gives an empty list and not an empty Value.
        case Source::Array2: return record.array(kEmvDevice3_Wrapper_ArrayData2).valueOr({});
        // A null object is turned into an empty Value, which O reads back as a null reference.
        case Source::Object: {
            auto object = M::getDictData_NSObject(record);
            return object ? Value(object) : Value();
        }
    }
    // Each case above returns, so this is reached only by a source value that has no case; its
    // argument then reads as the default of its type.
    return {};
}

// RuleA converts the entries only when the record's flag says failure, because on success they are
// passed on as data. RuleB converts number entries whatever the flag says. Both drop the enum
// entry from the result, and the record itself is left unchanged.
Dictionary ZAZezovaController::convertedDictionary(Conversion rule, const std::string& name, const Dictionary& record) {
    Dictionary copy = EmvDevice3_MainController::getDictData_DictData(record);
    const bool failed = !EmvDevice3_MainController::getDictData_BoolValue(record);
    // Removed before the snapshot below, so that under RuleA the enum entry is not converted along
    // with the rest.
    if (rule == Conversion::RuleA) copy.remove(kEmvDevice3_Wrapper_EnumValue1);
    // From here on the rule is either RuleB or a failed RuleA. A successful RuleA returns its
    // dictionary with no more than the enum entry taken out.
    if (rule == Conversion::None || (rule == Conversion::RuleA && !failed)) return copy;
    // The loop runs over this snapshot because copy is being written to; it also means each lookup
    // sees the value from before conversion.
    const Dictionary source = copy;
    for (const auto& [key, value] : source) {
        const bool isNumber = value.ifSigned() || value.ifUnsigned() || value.ifDouble();
        // With RuleB, an entry holding the number 3 is converted while a text entry beside it
        // stays as it is. A failed RuleA has no such filter and replaces text entries too.
        if (rule == Conversion::RuleB && !isNumber) continue;
        const int global = EmvDevice3_MainController::getDictData_EmvDevice3_GlobalEnum(source, key);
        copy.set(key, convertGlobalEnumToZAZezovaEnum(static_cast<unsigned>(global), name));
    }
    // Matters for RuleB, whose enum entry is still present at this point; under RuleA it has
    // already gone.
    copy.remove(kEmvDevice3_Wrapper_EnumValue1);
    return copy;
}

// ---------------------------------------------------------------- dispatch

void ZAZezovaController::onEmvDeviceGenericCallback(const Dictionary& genericCallbackDict) {
    // Declared outside the try so that both handlers can name the callback. It is still empty if
    // the failure comes before the name has been read.
    std::string name;
    try {
        // The handlers cover what runs inside dispatch: the gate, the conversion, the posting and
        // the echo calls. A posted delivery runs later from the queue, outside this try.
        dispatch(genericCallbackDict, name);
    } catch (const std::exception& e) {
        // The exception text may quote record content, so it goes through redaction; the callback
        // name is added as it is.
        platform::logError("❌Error at onEmvDeviceGenericCallback - exception: " +
                           platform::Redaction::redactText(e.what()) + " (" + name + ")");
    } catch (...) {
        platform::logError("❌Error at onEmvDeviceGenericCallback - exception: unknown exception (" + name + ")");
    }
}

// Writes the name before anything else because the caller's handlers report it. The order that
// follows matters: gate, header line, delegate check, conversion, then delivery.
void ZAZezovaController::dispatch(const Dictionary& record, std::string& name) {
    name = callbackNameOf(record);

    // Only a disconnect someone asked for (connect or disconnect request, or
    // a reported connection) reaches the delegate, once per arming.
    if (isDisconnectName(name)) {
        // A disconnect that was not armed ends here without a debug line or a delivery.
        if (!main()->getIsAllowToTriggerOnBTDisconnected()) return;
        // Cleared before the row and the delegate are looked at, so the arming is used up even
        // when nobody is there to receive the event. After one arming, onBTDisconnected passes and
        // an onBTv4Disconnected right behind it is dropped.
        main()->setIsAllowToTriggerOnBTDisconnected(false);
    }

    // The result may be null. An unknown callback is still logged below and then dropped.
    const DispatchRow* row = dispatchRow(name);
    // Stands before the delegate check, so these header lines appear even while no delegate is
    // set.
    if (isDebugLogEnabled() && (!row || row->debugAt == DebugAt::Header)) {
        // The version marks are removed from a copy: "onBTv2Disconnected" is logged as
        // "onBTDisconnected", while the untouched name is still needed for the conversion and the
        // enum lookup.
        std::string logged = name;
        replaceAll(logged, "onBTv2", "onBT");
        replaceAll(logged, "onBTv4", "onBT");
        debugLog(getDebugLogHeaderString(logged, true));
    }

    const auto d = delegate();
    // Without a delegate everything below is skipped, including the arming of the disconnect gate
    // and the answer on server connectivity.
    if (!d || !row) return;

    // Converted once here and handed along, so the debug line and each call of the row share the
    // same result.
    const Dictionary converted =
        row->conversion == Conversion::None ? Dictionary() : convertedDictionary(row->conversion, name, record);
    if (row->debugAt == DebugAt::Dispatch && isDebugLogEnabled()) {
        // A row without calls has no operation to show, so Op::Count takes its place in the
        // context.
        const DebugContext context{*this, name, record, converted, row->calls.empty() ? Op::Count : row->calls[0].operation};
        debugLog(row->debugLine ? row->debugLine(context) : context.header());
    }

    switch (row->kind) {
        // These kinds take one path. A LogOnly row has no calls, so its delivery writes a debug
        // line and nothing else. Disconnect needs no step of its own because the gate above has
        // already decided by name.
        case RowKind::Deliver:
        case RowKind::Disconnect:
        case RowKind::LogOnly:
            post(*row, row->calls, name, record, converted, false);
            break;
        case RowKind::ArmThenDeliver:
            // Armed at once and not in the delivery, so a disconnect that arrives while the
            // connect event is still queued passes the gate.
            main()->setIsAllowToTriggerOnBTDisconnected(true);
            post(*row, row->calls, name, record, converted, false);
            break;
        case RowKind::DeviceList: {
            // The presence of the second list decides, not its content: an empty list still
            // selects the call with signal strengths. The order of the two calls in the row is
            // therefore fixed.
            const bool withRssi = record.contains(kEmvDevice3_Wrapper_ArrayData2);
            post(*row, {row->calls.at(withRssi ? 0 : 1)}, name, record, converted, false);
            break;
        }
        case RowKind::Amount:
            // One post for each call, in row order. The final true moves the debug line behind the
            // answers check, so an operation the delegate lacks leaves no line.
            for (const DelegateCall& call : row->calls) post(*row, {call}, name, record, converted, true);
            break;
        case RowKind::Echo:
            // Calls the delegate directly on the calling thread, with the delegate read above,
            // instead of posting. It therefore repeats the check and argument steps of deliver.
            for (const DelegateCall& call : row->calls) {
                if (!d->answers(call.operation)) continue;
                std::vector<Value> args;
                for (Source s : call.arguments) args.push_back(argumentValue(s, name, record, converted));
                invoke(*d, call.operation, args);
            }
            break;
        case RowKind::ServerConnectivity:
            // The reader asks whether the host reaches its server: it does.
            sharedController()->sendServerConnectivity(true);
            break;
    }
}

void ZAZezovaController::post(const DispatchRow& row, const std::vector<DelegateCall>& calls, const std::string& name,
                              const Dictionary& record, const Dictionary& converted, bool logWhenAnswered) {
    // Keeps the controller alive until the queue has run the delivery. This needs the controller
    // to be owned by a shared_ptr.
    auto self = shared_from_this();
    // The row is captured by reference, which holds because rows live in the constant table; a row
    // built on the stack must not be passed in. The rest is copied, since the converted dictionary
    // and the one-call lists are locals or temporaries of dispatch.
    platform::Scheduler::current()->mainQueue().post([self, &row, calls, name, record, converted, logWhenAnswered] {
        self->deliver(row, calls, name, record, converted, logWhenAnswered);
    });
}

void ZAZezovaController::deliver(const DispatchRow& row, const std::vector<DelegateCall>& calls,
                                 const std::string& name, const Dictionary& record, const Dictionary& converted,
                                 bool logWhenAnswered) {
    // Takes the operation as a parameter because one row can word its line differently for each of
    // its calls. A row without its own wording logs the plain header.
    const auto line = [&](Op operation) {
        const DebugContext context{*this, name, record, converted, operation};
        return row.debugLine ? row.debugLine(context) : context.header();
    };
    // Written once for the whole row and before the delegate is read, so the line appears even if
    // the delegate has gone or answers none of the calls.
    if (row.debugAt == DebugAt::Delivery && !logWhenAnswered && isDebugLogEnabled())
        debugLog(line(calls.empty() ? Op::Count : calls[0].operation));
    const auto d = delegate();  // the delegate now, not when the record came
    if (!d) return;
    for (const DelegateCall& call : calls) {
        // Skips just this call; later calls of the row still get their turn. A row can so offer
        // several forms of one event, and the delegate receives each form it answers.
        if (!d->answers(call.operation)) continue;
        if (logWhenAnswered && row.debugAt == DebugAt::Delivery && isDebugLogEnabled()) debugLog(line(call.operation));
        std::vector<Value> args;
        // The position in this list is the index the readers in invoke use, so the row's source
        // order decides which parameter gets which value.
        for (Source s : call.arguments) args.push_back(argumentValue(s, name, record, converted));
        invoke(*d, call.operation, args);
    }
}

// ---------------------------------------------------------------- typed calls

void ZAZezovaController::invoke(ZAZezovaControllerDelegate& d, Operation operation, const std::vector<Value>& a) {
    // Expects the caller to have checked answers. The index and reader in each case must fit the
    // row in the table: {Enum, ErrorText} is read as U(a, 0) and S(a, 1). A mismatch raises no
    // error, because the readers quietly fall back to their defaults.
    switch (operation) {
        case Op::onBatteryLow_: d.onBatteryLow(static_cast<ZAZezovaBatteryStatus>(U(a, 0))); break;
        case Op::onError_errorMessage_: d.onError(static_cast<ZAZezovaErrorType>(U(a, 0)), S(a, 1)); break;
        case Op::onPowerButtonPressed: d.onPowerButtonPressed(); break;
        case Op::onDeviceReset: d.onDeviceReset(); break;
        case Op::onPowerDown: d.onPowerDown(); break;
        case Op::onEnterStandbyMode: d.onEnterStandbyMode(); break;
        // The message stays optional, so the delegate can tell "no message" from an empty one.
        case Op::onReturnControlLEDResult_errorMessage_: d.onReturnControlLEDResult(B(a, 0), OS(a, 1)); break;
        case Op::onDeviceHere_: d.onDeviceHere(B(a, 0)); break;
        case Op::onAudioDevicePlugged: d.onAudioDevicePlugged(); break;
        case Op::onAudioDeviceUnplugged: d.onAudioDeviceUnplugged(); break;
        case Op::onAudioInterrupted: d.onAudioInterrupted(); break;
        case Op::onNoAudioDeviceDetected: d.onNoAudioDeviceDetected(); break;
        case Op::onBTScanStopped: d.onBTScanStopped(); break;
        case Op::onBTScanTimeout: d.onBTScanTimeout(); break;
        case Op::onBTReturnScanResults_: d.onBTReturnScanResults(A(a, 0)); break;
        case Op::onBTConnectTimeout: d.onBTConnectTimeout(); break;
        case Op::onBTConnected_: d.onBTConnected(O(a, 0)); break;
        case Op::onBTDisconnected: d.onBTDisconnected(); break;
        case Op::onRequestEnableBluetoothInSettings: d.onRequestEnableBluetoothInSettings(); break;
        case Op::onUsbConnected: d.onUsbConnected(); break;
        case Op::onUsbDisconnected: d.onUsbDisconnected(); break;
        case Op::onSessionInitialized: d.onSessionInitialized(); break;
        case Op::onSessionReset: d.onSessionReset(); break;
        case Op::onSessionError_errorMessage_: d.onSessionError(static_cast<ZAZezovaSessionError>(U(a, 0)), S(a, 1)); break;
        case Op::onReturnDeviceInfo_: d.onReturnDeviceInfo(D(a, 0)); break;
        case Op::onRequestTerminalTime: d.onRequestTerminalTime(); break;
        case Op::onRequestSetAmount: d.onRequestSetAmount(); break;
        case Op::onRequestSelectApplication_: d.onRequestSelectApplication(A(a, 0)); break;
        case Op::onReturnAmountConfirmResult_: d.onReturnAmountConfirmResult(B(a, 0)); break;
        case Op::onWaitingForCard_: d.onWaitingForCard(static_cast<ZAZezovaCheckCardMode>(U(a, 0))); break;
        case Op::onRequestFinalConfirm: d.onRequestFinalConfirm(); break;
        case Op::onRequestOnlineProcess_: d.onRequestOnlineProcess(S(a, 0)); break;
        case Op::onReturnBatchData_: d.onReturnBatchData(S(a, 0)); break;
        case Op::onReturnReversalData_: d.onReturnReversalData(S(a, 0)); break;
        // As with the other enum arguments, the number is cast without a range check; the value
        // must already be one of the delegate's own enum, which the lookup in argumentValue is
        // there to supply.
        case Op::onReturnTransactionResult_:
            d.onReturnTransactionResult(static_cast<ZAZezovaTransactionResult>(U(a, 0)));
            break;
        case Op::onRequestDisplayText_: d.onRequestDisplayText(static_cast<ZAZezovaDisplayText>(U(a, 0))); break;
        case Op::onRequestClearDisplay: d.onRequestClearDisplay(); break;
        case Op::onReturnEnableInputAmountResult_: d.onReturnEnableInputAmountResult(B(a, 0)); break;
        case Op::onReturnDisableInputAmountResult_: d.onReturnDisableInputAmountResult(B(a, 0)); break;
        case Op::onReturnAmount_: d.onReturnAmount(OD(a, 0)); break;
        // Shares its C++ name with the operation without an argument further down. The number of
        // arguments picks the overload, and the table lists both forms in one row.
        case Op::onRequestPinEntry_: d.onRequestPinEntry(static_cast<ZAZezovaPinEntrySource>(U(a, 0))); break;
        case Op::onReturnPinEntryResult_data_:
            d.onReturnPinEntryResult(static_cast<ZAZezovaPinEntryResult>(U(a, 0)), D(a, 1));
            break;
        case Op::onReturnCancelCheckCardResult_: d.onReturnCancelCheckCardResult(B(a, 0)); break;
        case Op::onReturnCheckCardResult_cardData_:
            d.onReturnCheckCardResult(static_cast<ZAZezovaCheckCardResult>(U(a, 0)), D(a, 1));
            break;
        case Op::onReturnEmvCardDataResult_tlv_: d.onReturnEmvCardDataResult(B(a, 0), S(a, 1)); break;
        case Op::onReturnEmvCardNumber_cardNumber_: d.onReturnEmvCardNumber(B(a, 0), S(a, 1)); break;
        case Op::onReturnEncryptPinResult_data_: d.onReturnEncryptPinResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnEncryptDataResult_data_: d.onReturnEncryptDataResult(B(a, 0), D(a, 1)); break;
        // Four arguments in the order flag, first text, second text, number; the two texts have
        // the same type, so swapping them would compile unnoticed.
        case Op::onReturnPowerOnIccResult_ksn_atr_atrLength_:
            d.onReturnPowerOnIccResult(B(a, 0), S(a, 1), S(a, 2), I(a, 3));
            break;
        case Op::onReturnPowerOffIccResult_: d.onReturnPowerOffIccResult(B(a, 0)); break;
        case Op::onReturnApduResult_data_: d.onReturnApduResult(B(a, 0), OD(a, 1)); break;
        case Op::onReturnNfcDetectCardResult_data_:
            d.onReturnNfcDetectCardResult(static_cast<ZAZezovaNfcDetectCardResult>(U(a, 0)), D(a, 1));
            break;
        case Op::onReturnNfcDataExchangeResult_data_: d.onReturnNfcDataExchangeResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnVASResult_data_: d.onReturnVASResult(static_cast<ZAZezovaVASResult>(U(a, 0)), D(a, 1)); break;
        case Op::onRequestStartEmv: d.onRequestStartEmv(); break;
        case Op::onReturnReadTerminalSettingResult_: d.onReturnReadTerminalSettingResult(D(a, 0)); break;
        case Op::onReturnUpdateTerminalSettingResult_:
            d.onReturnUpdateTerminalSettingResult(static_cast<ZAZezovaTerminalSettingStatus>(U(a, 0)));
            break;
        case Op::onReturnReadAIDResult_: d.onReturnReadAIDResult(D(a, 0)); break;
        case Op::onReturnUpdateAIDResult_: d.onReturnUpdateAIDResult(D(a, 0)); break;
        case Op::onReturnCAPKList_: d.onReturnCAPKList(A(a, 0)); break;
        case Op::onReturnCAPKDetail_: d.onReturnCAPKDetail(O(a, 0)); break;
        case Op::onReturnCAPKLocation_: d.onReturnCAPKLocation(S(a, 0)); break;
        case Op::onReturnUpdateCAPKResult_: d.onReturnUpdateCAPKResult(B(a, 0)); break;
        case Op::onReturnRemoveCAPKResult_: d.onReturnRemoveCAPKResult(B(a, 0)); break;
        case Op::onReturnEmvReportList_: d.onReturnEmvReportList(D(a, 0)); break;
        case Op::onReturnEmvReport_: d.onReturnEmvReport(S(a, 0)); break;
        case Op::onReturnReadWiFiSettingsResult_data_: d.onReturnReadWiFiSettingsResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnUpdateWiFiSettingsResult_data_: d.onReturnUpdateWiFiSettingsResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnReadGprsSettingsResult_data_: d.onReturnReadGprsSettingsResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnUpdateGprsSettingsResult_data_: d.onReturnUpdateGprsSettingsResult(B(a, 0), D(a, 1)); break;
        case Op::onRequestPrintData_isReprint_: d.onRequestPrintData(I(a, 0), B(a, 1)); break;
        case Op::onWaitingReprintOrPrintNext: d.onWaitingReprintOrPrintNext(); break;
        case Op::onReturnPrintResult_: d.onReturnPrintResult(static_cast<ZAZezovaPrintResult>(U(a, 0))); break;
        case Op::onPrintDataEnd: d.onPrintDataEnd(); break;
        case Op::onPrintCancelled: d.onPrintCancelled(); break;
        case Op::onReturnEnableAccountSelectionResult_: d.onReturnEnableAccountSelectionResult(B(a, 0)); break;
        case Op::onReturnDisableAccountSelectionResult_: d.onReturnDisableAccountSelectionResult(B(a, 0)); break;
        case Op::onReturnAccountSelectionResult_selectedAccountType_:
            d.onReturnAccountSelectionResult(static_cast<ZAZezovaAccountSelectionResult>(U(a, 0)), I(a, 1));
            break;
        case Op::onDeviceDisplayingPrompt: d.onDeviceDisplayingPrompt(); break;
        case Op::onRequestKeypadResponse: d.onRequestKeypadResponse(); break;
        case Op::onReturnDisplayPromptResult_:
            d.onReturnDisplayPromptResult(static_cast<ZAZezovaDisplayPromptResult>(U(a, 0)));
            break;
        case Op::onReturnPhoneNumber_phoneNumber_:
            d.onReturnPhoneNumber(static_cast<ZAZezovaPhoneEntryResult>(U(a, 0)), S(a, 1));
            break;
        // One of three operations fed by the same callback; the other two pass the flag alone or
        // the flag with a text.
        case Op::onReturnInjectSessionKeyResult_data_: d.onReturnInjectSessionKeyResultData(B(a, 0), D(a, 1)); break;
        case Op::onReturnFirmwareDebugMessage_: d.onReturnFirmwareDebugMessage(S(a, 0)); break;
        case Op::onReturnKsn_: d.onReturnKsn(D(a, 0)); break;
        case Op::onReturnAmount_currencyCode_: d.onReturnAmountCurrencyCode(S(a, 0), S(a, 1)); break;
        case Op::onRequestVerifyID_: d.onRequestVerifyID(S(a, 0)); break;
        case Op::onReturnEmvCardBalance_: d.onReturnEmvCardBalance(S(a, 0)); break;
        case Op::onReturnEmvTransactionLog_: d.onReturnEmvTransactionLog(A(a, 0)); break;
        case Op::onReturnEmvLoadLog_: d.onReturnEmvLoadLog(A(a, 0)); break;
        case Op::onReturnMagStripeCardNumber_cardNumber_:
            d.onReturnMagStripeCardNumber(static_cast<ZAZezovaCheckCardResult>(U(a, 0)), S(a, 1));
            break;
        case Op::onReturnRuvazExchangeApduResult_: d.onReturnRuvazExchangeApduResult(S(a, 0)); break;
        case Op::onReturnRuvazBatchExchangeApduResult_: d.onReturnRuvazBatchExchangeApduResult(D(a, 0)); break;
        case Op::onReturnInjectSessionKeyResult_: d.onReturnInjectSessionKeyResult(B(a, 0)); break;
        case Op::onReturnInjectSessionKeyResult_message_:
            d.onReturnInjectSessionKeyResultMessage(B(a, 0), S(a, 1));
            break;
        case Op::onReturnInjectMasterKeyResult_data_: d.onReturnInjectMasterKeyResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnDisableInjectMasterKeyResult_data_:
            d.onReturnDisableInjectMasterKeyResult(B(a, 0), D(a, 1));
            break;
        case Op::onReturnKeyExchangeResult_data_: d.onReturnKeyExchangeResult(B(a, 0), D(a, 1)); break;
        case Op::onReturnIntegrityCheckResult_: d.onReturnIntegrityCheckResult(B(a, 0)); break;
        case Op::onRequestPinEntry: d.onRequestPinEntry(); break;
        case Op::onReturnPinEntryResult_epb_ksn_:
            d.onReturnPinEntryResultEpbKsn(static_cast<ZAZezovaPinEntryResult>(U(a, 0)), S(a, 1), S(a, 2));
            break;
        // The two lists are handed over as they came, without comparing their lengths.
        case Op::onBTReturnScanResults_rssi_: d.onBTReturnScanResultsRssi(A(a, 0), A(a, 1)); break;
        case Op::onReturnEnableBluetoothByAudioResult_: d.onReturnEnableBluetoothByAudioResult(B(a, 0)); break;
        case Op::onRequestPanConfirm: d.onRequestPanConfirm(); break;
        case Op::onReturnPanConfirmResult_: d.onReturnPanConfirmResult(B(a, 0)); break;
        case Op::onReturnEchoResult_: d.onReturnEchoResult(OS(a, 0)); break;
        // A placeholder for debug contexts of rows without calls; it makes no delegate call.
        case Op::Count: break;
    }
}

}  // namespace trovix
