// EmvDevice3_ZIOldProtocl_MainController: the two EMV starts (plain, and
// with the terminal time, the reader's timeouts and a preset amount), the
// amount answer with its cancel, and the 15-byte amount payload.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Data = EmvDevice3_ZIOldProtocl_CmdTempData;

namespace {
// A start or amount request passes the same name to isPassedCheckingBeforeSendCommand and to
// sendInSlot, so the gate judges exactly the command that is then sent.
constexpr const char* kStartEmv = "kCmdSet_StartEMV_0x86";
constexpr const char* kStartEmvWithData = "kCmdSet_StartEmvWithOtherData_0x87";
constexpr const char* kSetAmount = "kCmdSet_SetAmount_0x04";
constexpr const char* kInvalid = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: ";
// Used when the request has no emvOption; emvOptionByte turns it into 0x00.
constexpr int kEmvOptionDefault = 36;
// Type 105 sends an all-zero amount whatever the request holds, and 104 is the one type whose
// cashbackAmount is read.
constexpr int kTypeInquiry = 105;
constexpr int kTypeCashback = 104;

// Just 37 selects 0x01. Other values, the default 36 among them, become 0x00 instead of being
// refused.
std::uint8_t emvOptionByte(long long option) { return option == 37 ? 0x01 : 0x00; }

// A timeout of the start request: its default when absent, nullopt when it is
// not a whole number from 0 to 65535.
std::optional<long long> timeoutOf(const Dictionary& d, const char* key, long long fallback) {
    const Value* v = d.get(key);
    if (!v || v->isNull()) return fallback;
    const auto n = d.number(key);
    // The upper bound is what appendTwoBytes can carry. 30.0 passes as 30, while 30.5, -1 and
    // 65536 give nullopt; so does NaN, which is unequal to its own floor.
    if (!n || std::floor(n.value()) != n.value() || n.value() < 0 || n.value() > 65535) return std::nullopt;
    return static_cast<long long>(n.value());
}

// High byte first: 300 is 0x012C and goes out as 01 2C. Bits above the lower sixteen are cut,
// which is why timeoutOf limits the range beforehand.
void appendTwoBytes(Bytes& out, long long value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

Bytes hexBytes(const std::string& text) { return CH3_GenericChannelController::sharedController()->hexStringToBytes(text); }

}  // namespace

// ---------------------------------------------------------------- starts

void C::resetEmvExchangeState() {
    // A resend still pending from the previous exchange has to go first, or it could put an old
    // online result into the new one.
    cancelPendingOnlineResultAgain();
    std::lock_guard lock(data().mutex());
    data().setIsCalledSendOnlineProcessResult(false);
    data().setTempOnlineProcessResult("");
    // joinBlocks keeps the names of delivered replies here. Emptied together with the result flag
    // above, it lets the first online request of the new exchange reach the app instead of being
    // answered with an old result.
    data().setIgnoreCmdArray({});
    data().setIsNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck(false);
}

// The gate comes before the reset, so a start that is turned away leaves the state of the running
// exchange untouched.
void C::startEmv(long long emvOption) {
    if (!isPassedCheckingBeforeSendCommand(kStartEmv)) return;
    resetEmvExchangeState();
    Bytes payload;
    appendAdditionalDataByte(payload, std::nullopt, kStartEmv);
    payload.push_back(emvOptionByte(emvOption));
    sendInSlot(kStartEmv, payload);
}

// The checks of time, timeouts and hex lengths all come before the payload is built, so a refused
// request sends nothing. The exchange state has been reset by then, and values stored before the
// failing check stay stored.
void C::startEmvWithData(const Dictionary& request) {
    if (!isPassedCheckingBeforeSendCommand(kStartEmvWithData)) return;
    resetEmvExchangeState();
    data().setIsDeviceRequireLowOutputFreq(false);
    const std::string terminalTime = request.textOr("terminalTime");
    const auto timeBytes = terminalTimeBytes(terminalTime);
    if (!timeBytes) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, std::string(kInvalid) + "Invalid terminalTime");
        return;
    }
    const auto checkCardTimeout = timeoutOf(request, "checkCardTimeout", 60);
    if (!checkCardTimeout) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, std::string(kInvalid) + "Invalid checkCardTimeout");
        return;
    }
    // Kept beyond this request: handleAcceptedAck later bases its wait for card data on it.
    data().setTempCheckCardTimeout(static_cast<int>(*checkCardTimeout));
    struct Timeout {
        const char* key;
        long long fallback;
        long long value = 0;
    };
    // The order matters, because the payload is written by position: entry 0 goes before the card
    // timeout and entries 1 to 3 after it. The key also names the field in the refusal text.
    Timeout timeouts[] = {{"setAmountTimeout", 30},
                          {"selectApplicationTimeout", 10},
                          {"onlineProcessTimeout", 15},
                          {"finalConfirmTimeout", 10}};
    for (Timeout& t : timeouts) {
        const auto value = timeoutOf(request, t.key, t.fallback);
        if (!value) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, std::string(kInvalid) + "Invalid " + t.key);
            return;
        }
        t.value = *value;
    }
    const std::string randomNumber = request.textOr("randomNumber");
    const std::string orderID = request.textOr("orderID");
    // Two hex digits make one byte, so an odd length cannot be converted. The number in the
    // message tells the fields apart: 1 is randomNumber, 2 is orderID.
    if (randomNumber.size() % 2 != 0) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, std::string(kInvalid) + "Invalid hex format 1");
        return;
    }
    if (orderID.size() % 2 != 0) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, std::string(kInvalid) + "Invalid hex format 2");
        return;
    }
    const long long emvOption = request.signedInteger("emvOption").valueOr(kEmvOptionDefault);
    // handleRefusedAck reads this option back when the reader refuses 0x87 and the plain start has
    // to run in its place.
    data().setTempEmvOption(static_cast<int>(emvOption));
    data().setTempTerminalTime(terminalTime);

    // The preset is what setAmount kept while the reader had not yet asked for an amount. If it
    // fails validation the payload is nullopt, and the start goes out without an amount.
    const Dictionary preset = data().amountDataDict().dictionary(Data::kPresetAmountKey).valueOr(Dictionary{});
    std::optional<Bytes> amount;
    if (!preset.empty()) amount = getAmountPayload_CompletedAmount_StartEmvOrSetAmount(preset);

    Bytes payload;
    appendAdditionalDataByte(payload, std::nullopt, kStartEmvWithData);
    payload.push_back(emvOptionByte(emvOption));
    payload.insert(payload.end(), timeBytes->begin(), timeBytes->end());
    // This flag tells whether the 15 amount bytes follow; after 0x00 the next field comes at once.
    payload.push_back(amount ? 0x01 : 0x00);
    if (amount) payload.insert(payload.end(), amount->begin(), amount->end());
    payload.push_back(0x01);
    // With all defaults the five waits are 30, 60, 10, 15 and 10 seconds, sent as 00 1E 00 3C 00
    // 0A 00 0F 00 0A.
    appendTwoBytes(payload, timeouts[0].value);  // the amount wait comes before the card wait
    appendTwoBytes(payload, *checkCardTimeout);
    for (std::size_t i = 1; i < 4; ++i) appendTwoBytes(payload, timeouts[i].value);
    // orderID is written first although randomNumber is checked first. Each is preceded by its
    // byte count: "A1B2" becomes 02 A1 B2.
    for (const std::string* hex : {&orderID, &randomNumber}) {
        const Bytes bytes = hexBytes(*hex);
        payload.push_back(static_cast<std::uint8_t>(bytes.size()));
        payload.insert(payload.end(), bytes.begin(), bytes.end());
    }
    data().setIsUsingNewCommandFormat(false);
    sendInSlot(kStartEmvWithData, payload);
}

// ---------------------------------------------------------------- amounts

bool C::isValidAmount_InputData_StartEmvOrSetAmount(const Dictionary& amountRequest) {
    // A failed check also returns the controller to idle, so the callers need only give up.
    if (EmvDevice3_Amount::isValidAmount_InputData_StartEmvOrSetAmount(amountRequest)) return true;
    updateControllerState("isValidAmount_InputData_StartEmvOrSetAmount", EmvDevice3_MainController::kState_Idle);
    return false;
}

// Layout: 6 bytes amount, 6 cashback, 2 currency and 1 type, together 15. Validation is repeated
// here because startEmvWithData passes a preset that was stored earlier.
std::optional<Bytes> C::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(const Dictionary& amountRequest) {
    if (!isValidAmount_InputData_StartEmvOrSetAmount(amountRequest)) return std::nullopt;
    const int type = static_cast<int>(amountRequest.signedInteger("transactionType").valueOr(0));
    const std::string codeText = EmvDevice3_Amount::currencyCodeText(amountRequest);
    // The code is used in two forms: "0840" is the number 840 when the amounts are formatted, but
    // the bytes 08 40 in the payload.
    const int code = std::atoi(codeText.c_str());
    const std::string zeros = "000000000000";
    const std::string amount = type == kTypeInquiry ? zeros : appendLeadingZeroForSetAmount(oldprotocl::amountValue(amountRequest, "amount"), code);
    const std::string cashback =
        type == kTypeCashback ? appendLeadingZeroForSetAmount(oldprotocl::amountValue(amountRequest, "cashbackAmount"), code) : zeros;
    Bytes payload = platform::bytesFromHex(amount);
    const Bytes cashbackBytes = platform::bytesFromHex(cashback);
    payload.insert(payload.end(), cashbackBytes.begin(), cashbackBytes.end());
    const Bytes currency = hexBytes(codeText);
    payload.insert(payload.end(), currency.begin(), currency.end());
    payload.push_back(EmvDevice3_Amount::getAmountTagValue_TransactionType_UC(type));
    return payload;
}

// True means sent or kept for the next start; false means that the gate or the validation refused
// it.
bool C::setAmount(const Dictionary& amountRequest) {
    if (!isPassedCheckingBeforeSendCommand(kSetAmount)) return false;
    Dictionary copy = amountRequest;
    copy.remove("currencyExponent");
    if (!isValidAmount_InputData_StartEmvOrSetAmount(copy)) return false;
    bool isRequested = false;
    {
        // Testing the reader's request mark and rewriting the dictionary happen under one lock, so
        // a mark set under the same mutex in between cannot be overwritten. The lock is released
        // before anything is sent.
        std::lock_guard lock(data().mutex());
        Dictionary amounts = data().amountDataDict();
        isRequested = amounts.contains(Data::kRequestSetAmountByDeviceKey);
        // The mark is used up by one answer. A second setAmount without a new request from the
        // reader is therefore stored as a preset, not sent.
        if (isRequested)
            amounts.remove(Data::kRequestSetAmountByDeviceKey);
        else
            amounts.set(Data::kPresetAmountKey, Value(copy));
        data().setAmountDataDict(std::move(amounts));
    }
    if (!isRequested) return true;
    const auto payload = getAmountPayload_CompletedAmount_StartEmvOrSetAmount(copy);
    if (!payload) return false;
    sendInSlot(kSetAmount, *payload);
    return true;
}

// Cancelling uses the amount command itself, with the single byte 0xF4 in place of the 15-byte
// payload. A stored preset is left as it is.
void C::cancelSetAmount() {
    if (!isPassedCheckingBeforeSendCommand(kSetAmount)) return;
    sendInSlot(kSetAmount, Bytes{0xF4});
}

}  // namespace trovix
