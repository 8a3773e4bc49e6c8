// EmvDevice3_ZROldProtocl_MainController: the dispatchers that end an
// exchange and hand its result to the delegate, the card wait, and the value
// helpers of the host commands and decoders.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <cstdlib>

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;
using Common = EmvDevice3_OldProtocl_Common;

namespace {
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
}  // namespace

// Each block reads the stored result when it runs on the main queue.

void C::performSelector_onReturnDeviceInfo() {
    // The state goes idle before the callback is queued, so the delegate finds an idle controller
    // unless something else has changed the state in between.
    updateControllerState("performSelector_onReturnDeviceInfo", kIdle);
    postToDelegate(Op::onZodeRer0ReturnDeviceInfo_,
                   [](Delegate& d) { d.onZodeRer0ReturnDeviceInfo(data().deviceInfo()); });
}

void C::performSelector_onReturnTransactionResult() {
    ResetTimerAndResetTempData();
    // The preset amount belongs to the transaction that ends here. If it stayed,
    // decodeSetAmountRequest would send it in the next transaction instead of asking the app.
    data().clearPresetAmountData();
    postToDelegate(Op::onZodeRer0ReturnTransactionResult_data_, [](Delegate& d) {
        // A missing result is passed on as 0, which is none of the numbers transactionResultFor
        // yields (82 to 99).
        const auto result = data().tempTransactionResultData().signedInteger("TransactionResult").valueOr(0);
        d.onZodeRer0ReturnTransactionResult(static_cast<int>(result), Dictionary());
    });
}

void C::performSelector_onReturnEncryptDataResult() {
    updateControllerState("performSelector_onReturnEncryptDataResult", kIdle);
    postToDelegate(Op::onZodeRer0ReturnEncryptDataResult_ksn_, [](Delegate& d) {
        d.onZodeRer0ReturnEncryptDataResult(data().tempEncryptDataResult(), data().tempEncryptDataKsn());
    });
}

void C::performSelector_onRequestVerifyID() {
    updateControllerState("performSelector_onRequestVerifyID", kIdle);
    // decodeEmvRequest stored this string, and the callback reads it only when it runs. Clearing
    // is therefore handed to postToDelegate as its own step; done right after the post, it could
    // empty the string too early.
    postToDelegate(
        Op::onZodeRer0RequestVerifyID_, [](Delegate& d) { d.onZodeRer0RequestVerifyID(data().cmdPayloadString()); },
        [] { data().setCmdPayloadString(""); });
}

void C::performSelector_onWaitingForCard() {
    // A command sent since the card check was accepted (its cancel) keeps
    // its own timer.
    if (data().currCmdName() != "kCmdSet_CheckCardStatus_0x7A") return;
    // Idle while the reader waits for a card, so that a cancel is accepted.
    updateControllerState("performSelector_onWaitingForCard", kIdle);
    // The wait outlasts the check's own timeout by 10: a timeout of 30 arms the timer with 40.0.
    armReplyTimer(static_cast<double>(data().tempCheckCardTimeout()) + 10.0, 0);
}

void C::triggerCallback_onZodeRer0BTv2Connected() {
    stopTimerInAllThread();
    updateControllerState("triggerCallback_onZodeRer0BTv2Connected", kIdle);
    postToDelegate(Op::onZodeRer0BTv2Connected, [](Delegate& d) { d.onZodeRer0BTv2Connected(); });
}

void C::triggerCallback_onZodeRer0BTv4Connected() {
    stopTimerInAllThread();
    updateControllerState("triggerCallback_onZodeRer0BTv4Connected", kIdle);
    postToDelegate(Op::onZodeRer0BTv4Connected, [](Delegate& d) { d.onZodeRer0BTv4Connected(); });
    // One connection gives two delegate calls. The peripheral is looked up when this block runs,
    // so it can be absent by then and an empty Value is passed.
    postToDelegate(Op::onZodeRer0BTv4Connected_, [](Delegate& d) {
        auto peripheral = channel()->getConnectedPeripheral();
        d.onZodeRer0BTv4Connected(peripheral ? Value(peripheral) : Value());
    });
}

void C::triggerCallback_onZodeRer0UsbConnected() {
    stopTimerInAllThread();
    updateControllerState("triggerCallback_onZodeRer0UsbConnected", kIdle);
    postToDelegate(Op::onZodeRer0UsbConnected, [](Delegate& d) { d.onZodeRer0UsbConnected(); });
}

// ---------------------------------------------------------------- value helpers

const std::vector<double>& C::VOLTAGE_PERCENTAGE() {
    // Volts at 0, 5, 10, ... 100 percent.
    static const std::vector<double> table{3.402, 3.561, 3.609, 3.63,  3.653, 3.671, 3.689, 3.7,   3.713, 3.726, 3.745,
                                           3.762, 3.783, 3.807, 3.833, 3.864, 3.893, 3.927, 3.963, 4.002, 4.044};
    // Built on first use, so the reference stays valid afterwards. Voltages rise with the index,
    // and index times 5 is the percentage: 3.745 at index 10 means 50.
    return table;
}

std::string C::batteryVoltageToPercentage(const Value& voltage) const {
    // The 5 is the percentage step of the table and must change together with its spacing.
    return std::to_string(Common::batteryPercentage(VOLTAGE_PERCENTAGE(), Common::voltsOf(voltage), 5));
}

std::string C::appendLeadingZeroForSetAmount(double amount, int currencyCode) const {
    const int exponent = EmvDevice3_Amount::getNumberOfExponentByCode(currencyCode);
    // Exponents 0, 3 and 4 are used as they are; any other value, 1 included, gives two decimals.
    const int decimals = exponent == 0 || exponent == 3 || exponent == 4 ? exponent : 2;
    return Common::paddedAmount(amount, decimals);
}

bool C::isZodeRer0FirmwareSupportMoreParameter(float version, const std::string&) const {
    // An unknown version counts as 0. The parse stops at a second point, so the coprocessor part
    // that deviceInfoFromPayload appends plays no role in the comparison.
    const std::string current = data().unifiedDeviceInfoDict().textOr("firmwareVersion", "0");
    return std::strtof(current.c_str(), nullptr) >= version;
}

}  // namespace trovix
