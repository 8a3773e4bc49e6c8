// The start-EMV command: the start record turned into the payload of
// HostCmd_StartEmv_0x8200, or handed to a legacy controller with its side
// record. Runs on the caller's thread.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <cstdio>
#include <set>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Used for the permission check and for the send itself, so both concern the same command.
constexpr const char* kStartEmv = "HostCmd_StartEmv_0x8200";
constexpr const char* kPresetAmountKey = "kEmvDevice3_AmountDataDict_PresetAmountDict";

// The format must hold exactly one conversion for a long long; "%02lld" turns 1 into "01". The
// buffer takes any such value, and snprintf would cut a longer text rather than write past it.
std::string printed(const char* format, long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A number, or a text read as its leading decimal integer ("60" is 60), as
// the reader layer passes its time-outs as texts; anything else is 0.
long long intOf(const Value* v) {
    // A null pointer means that the key is absent and gives 0, so callers for whom 0 has a meaning
    // must check for the key first. Decimals are cut, not rounded: 2.9 gives 2.
    if (!v) return 0;
    if (const std::string* text = v->ifText()) {
        long long n = 0;
        return std::sscanf(text->c_str(), "%lld", &n) == 1 ? n : 0;
    }
    return static_cast<long long>(v->toDouble().value_or(0));
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// Both entry points do the same. Which legacy call is made depends on the record's terminalTime,
// not on the method chosen here.
void C::startEmvWithData(const std::optional<Dictionary>& emvStartDataDict) { startEmv_Internal(emvStartDataDict); }

void C::startEmv(const std::optional<Dictionary>& emvStartDataDict) { startEmv_Internal(emvStartDataDict); }

// Works in two halves. The first only reads and checks, collecting the converted values in locals;
// the second changes the shared flags and builds the payload. The format from getApiCoreFormat()
// decides the way out: 1 forwards the input without checks, 3 builds a side record and forwards
// both, 10 sends the payload to the reader.
void C::startEmv_Internal(const std::optional<Dictionary>& emvStartDataDict) {
    const Dictionary in = emvStartDataDict.value_or(Dictionary{});
    // A missing record has become an empty one by now, so it passes the same checks and starts
    // with no options.
    if (!isAllowToSendCommand(kStartEmv, "startEmv_Internal", in)) return;
    const int format = getApiCoreFormat();
    const bool builds = format == 3 || format == 10;

    // Every check first: a refused start leaves the running transaction's
    // flags, one-time notices, history and preset amount as they were.
    static const std::pair<const char*, const char*> timeoutTags[] = {
        {"checkCardTimeout", "DF60"},       {"setAmountTimeout", "DF65"}, {"selectApplicationTimeout", "DF64"},
        {"finalConfirmTimeout", "DF68"},    {"pinEntryTimeout", "DF61"},  {"onlineProcessTimeout", "DF67"}};
    Bytes timeouts;
    std::optional<int> cardWait;
    Bytes keys;
    Dictionary amount;
    std::optional<Bytes> terminalTime;
    if (builds) {
        for (const auto& [key, tag] : timeoutTags) {
            if (!in.contains(key)) continue;
            const auto digits = timeoutDigits(in, key);
            if (!digits) return;
            appendTlv(timeouts, tag, *digits);
            // stoi throws on text that is not a number, so timeoutDigits must return plain decimal
            // digits. The value is kept as a number too, because sendHostCommand takes it in
            // addition to the DF60 item.
            if (std::string(key) == "checkCardTimeout") cardWait = std::stoi(*digits);
        }
        // Only the length is tested: "1231" passes, "20231" does not.
        if (in.contains("transactionDate") && in.textOr("transactionDate").size() != 4) {
            updateControllerState("startEmv_Internal", kState_Idle);
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    "Invalid transactionDate length. transactionDate format is MMDD.");
            return;
        }
        if (in.contains("terminalTime")) {
            // Converted once, here, so that a bad time refuses the start before any state changes;
            // the result is written into the payload further down.
            terminalTime = getTerminalTimeTagValue(in.textOr("terminalTime"));
            if (!terminalTime) {
                updateControllerState("startEmv_Internal", kState_Idle);
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                        "ErrorType_InvalidInput_InvalidDataFormat");
                return;
            }
        }
        if (!appendEncryptedKeys(in, keys)) return;
        if (in.contains("amount")) {
            // A copy, because format 3 drops currencyExponent both for the check and for the
            // amount block built later, while the caller's own record keeps it.
            amount = in;
            if (format == 3) amount.remove("currencyExponent");
            if (!EmvDevice3_Amount::isValidAmount_InputData_StartEmvOrSetAmount(amount)) return;
        }
        if (!in.text("qrCodeData") && intOf(in.get("checkCardMode")) == EmvDevice3_GlobalEnum_CheckCardMode_QRCode) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Missing qrCodeData input");
            updateControllerState("startEmv_Internal", kState_Idle);
            return;
        }
    }

    // Shared state changes from here on, so a new check that can refuse the start belongs above
    // this line.
    data().updateOutCmdDictionary(
        [](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_IsAfterStartEmvWithData", true); });
    // Read, changed and written back whole, so entries other than these three keep their values.
    Dictionary oneTime = data().oneTimeCallbackDict();
    for (const char* key : {"PS_onOnlineProcessDataDetected", "PS_onBatchDataDetected", "PS_onReversalDataDetected"})
        oneTime.set(key, false);
    data().setOneTimeCallbackDict(oneTime);
    data().clearCommandHistory();

    if (format == 1) {
        // Without terminalTime the legacy call gets just the option number, 0 if none was given;
        // the record's other fields do not go with it.
        if (in.contains("terminalTime")) forwardToLegacy("startEmvWithData:", Value(in));
        else forwardToLegacy("startEmv:", Value(intOf(in.get("emvOption"))));
        return;
    }
    if (!builds) return;
    data().updateOutCmdDictionary(
        [](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_IsAfterSwipeStartPinEnty", false); });

    Bytes payload;
    Dictionary side;
    if (format == 10) appendTlv(payload, "DF39", "03E8");

    // Time-outs in a fixed order, whatever the record's order.
    append(payload, timeouts);
    // The same bytes go to both places: format 10 uses the payload, format 3 the side record.
    side.set("timeoutTlvData", timeouts);

    // Void and refund values go to the legacy side record only.
    Bytes voidOrRefund;
    if (const Value* v = in.get("voidType")) appendTlv(voidOrRefund, "DF8234", printed("%02lld", intOf(v)));
    static const std::pair<const char*, const char*> refundTags[] = {
        {"authCode", "DF8235"}, {"systemRef", "DF8236"}, {"transactionNo", "DF826C"}, {"transactionDate", "DF826D"}};
    for (const auto& [key, tag] : refundTags)
        if (auto v = in.text(key)) appendTlv(voidOrRefund, tag, v.value());
    side.set("voidOrRefundTlvData", voidOrRefund);
    if (const Value* v = in.get("cardScheme")) {
        Bytes scheme;
        // Sent one higher than the caller's number: 0 becomes "01", 9 becomes "10".
        appendTlv(scheme, "DF8318", printed("%02lld", intOf(v) + 1));
        side.set("cardSchemeData", scheme);
    }

    // Only 36 and 37 produce DF20; any other option leaves the tag out.
    const long long emvOption = in.contains("emvOption") ? intOf(in.get("emvOption")) : 0;
    if (emvOption == 37) appendTlv(payload, "DF20", "01");
    else if (emvOption == 36) appendTlv(payload, "DF20", "00");

    if (terminalTime) appendTlv(payload, getTagIdByTagName("terminalTime"), *terminalTime);
    if (const Value* v = in.get("transactionType")) {
        Bytes type;
        appendTlv(type, "9C", Bytes{EmvDevice3_Amount::getAmountTagValue_TransactionType_UC(static_cast<int>(intOf(v)))});
        append(payload, type);
        side.set("transactionTypeTlvData", type);
    }
    if (in.contains("checkCardMode")) appendTlv(payload, "DF0E", getCheckCardModeTagValue(in.get("checkCardMode")));
    if (auto v = in.text("orderID")) appendTlv(payload, "DF21", v.value());
    if (auto v = in.text("randomNumber")) appendTlv(payload, "CA", v.value());
    append(payload, keys);
    if (auto v = in.boolean("enableDisplayText")) appendTlv(payload, "DF22", v.value() ? "01" : "00");

    // The amount block: the record's own, else a preset one, used once.
    if (in.contains("amount")) {
        const Bytes block = EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(amount);
        append(payload, block);
        side.set("amountTlvData", block);
        // The preset amount is cleared although it was not used. It would otherwise turn up in a
        // later start that brings no amount of its own.
        data().clearPresetAmountData();
    } else {
        const Dictionary preset = data().amountDataDict().dictionary(kPresetAmountKey).valueOr(Dictionary{});
        if (!preset.empty()) {
            printDebugMessage("--- ⭐️ Append preset amount to startEmv ---");
            append(payload, EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(preset));
            data().clearPresetAmountData();
        }
    }

    // Tag lists, each tag once, in the caller's order.
    static const std::pair<const char*, const char*> dolTags[] = {
        {"encOnlineMessageTags", "DFDF02"}, {"encBatchDataTags", "DFDF45"}, {"encReversalDataTags", "DFDF46"}};
    for (const auto& [key, tag] : dolTags) {
        const auto list = in.array(key);
        if (!list) continue;
        std::vector<std::string> tags;
        std::set<std::string> seen;
        // insert() reports whether the tag is new, so "9F26", "82", "9F26" becomes "9F26", "82".
        // Entries that are not text are skipped.
        for (const Value& t : list.value())
            if (const std::string* s = t.ifText(); s && seen.insert(*s).second) tags.push_back(*s);
        appendTlv(payload, tag, CH3_TlvCodec::convertTagArrayToDolData(tags, false).textOr("dolString"));
    }
    if (auto v = in.text("data")) appendTlv(payload, "DF8314", v.value());
    if (auto v = in.text("epbRandomNumber")) appendTlv(payload, "DF8321", v.value());
    // The tag has the opposite sense to the key: a non-zero disableQuickChip gives "00", zero
    // gives "01". A value that is not a number sends no tag.
    if (const Value* v = in.get("disableQuickChip"); v && v->toDouble())
        appendTlv(payload, "DF8356", *v->toDouble() != 0 ? "00" : "01");
    if (const Value* v = in.get("terminalCapabilities")) {
        static const char* const capabilities[] = {"60F0C8", "6020C8", "60B0C8", "6008C8"};
        // 253 to 256 pick the four entries in order, so 254 gives "6020C8". Any other number sends
        // 9F33 with an empty value, and the range test keeps the index inside the array.
        const long long c = intOf(v);
        appendTlv(payload, "9F33", (c >= 253 && c <= 256) ? capabilities[c - 253] : "");
    }
    if (auto v = in.text("qrCodeData")) appendTlv(payload, "DF851F", v.value());

    if (format == 3) {
        // The legacy side gets the caller's record unchanged together with the side record; the
        // payload built above is not passed here.
        Dictionary both{{"emvStartDataDict", in}, {"tlvDataDict", side}};
        forwardToLegacy("startEmvWithData:tlvDataDict:", Value(both));
        return;
    }
    // Only format 10 gets this far. cardWait is empty when the record had no checkCardTimeout.
    sendHostCommand(kStartEmv, payload, {}, cardWait);
}

}  // namespace trovix
