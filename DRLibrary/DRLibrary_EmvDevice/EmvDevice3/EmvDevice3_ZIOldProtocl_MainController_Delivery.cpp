// EmvDevice3_ZIOldProtocl_MainController: the dispatchers that end an
// exchange and hand its result or the reader's request to the delegate, the
// card wait, and the value helpers of the host commands and decoders.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;
using Common = EmvDevice3_OldProtocl_Common;

namespace {
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
}  // namespace

// Each block reads the stored result when it runs on the main queue; a copy
// handed over is emptied after the call, answered or not.

void C::performSelector_onDeviceHere() {
    postQuietStop();
    // The state goes back to idle before the callback is posted, so the delegate already finds the
    // finished exchange closed. The other dispatchers that set the state keep the same order.
    updateControllerState("performSelector_onDeviceHere", kIdle);
    postToDelegate(Op::onZodIdiza0DeviceHere_, [](Delegate& d) { d.onZodIdiza0DeviceHere(true); });
}

void C::performSelector_onReturnKsn() {
    postQuietStop();
    updateControllerState("performSelector_onReturnKsn", kIdle);
    postToDelegate(
        Op::onZodIdiza0ReturnKsn_, [](Delegate& d) { d.onZodIdiza0ReturnKsn(data().tempKsnResultDict()); },
        [] { data().setTempKsnResultDict({}); });
}

void C::performSelector_onReturnDeviceInfo() {
    postQuietStop();
    updateControllerState("performSelector_onReturnDeviceInfo", kIdle);
    postToDelegate(
        Op::onZodIdiza0ReturnDeviceInfo_,
        [](Delegate& d) { d.onZodIdiza0ReturnDeviceInfo(data().tempDeviceInfoResultDict()); },
        [] { data().setTempDeviceInfoResultDict({}); });
}

void C::performSelector_onRequestSetAmount() {
    // Reader requests without data, like this one, need no clean-up step after the callback. The
    // exchange is idle again so that the host's answer can be sent as a new command.
    updateControllerState("performSelector_onRequestSetAmount", kIdle);
    postToDelegate(Op::onZodIdiza0RequestSetAmount, [](Delegate& d) { d.onZodIdiza0RequestSetAmount(); });
}

void C::performSelector_onRequestTerminalTime() {
    updateControllerState("performSelector_onRequestTerminalTime", kIdle);
    postToDelegate(Op::onZodIdiza0RequestTerminalTime, [](Delegate& d) { d.onZodIdiza0RequestTerminalTime(); });
}

void C::performSelector_onRequestSelectApplication() {
    updateControllerState("performSelector_onRequestSelectApplication", kIdle);
    // Only the array is emptied after the call. The application count stays, because
    // selectApplication checks the delegate's choice against it.
    postToDelegate(
        Op::onZodIdiza0RequestSelectApplication_,
        [](Delegate& d) { d.onZodIdiza0RequestSelectApplication(data().selectApplicationArray()); },
        [] { data().setSelectApplicationArray({}); });
}

void C::performSelector_onRequestPinEntry() {
    updateControllerState("performSelector_onRequestPinEntry", kIdle);
    postToDelegate(Op::onZodIdiza0RequestPinEntry, [](Delegate& d) { d.onZodIdiza0RequestPinEntry(); });
}

void C::performSelector_onRequestCheckServerConnectivity() {
    updateControllerState("performSelector_onRequestCheckServerConnectivity", kIdle);
    postToDelegate(Op::onZodIdiza0RequestCheckServerConnectivity,
                   [](Delegate& d) { d.onZodIdiza0RequestCheckServerConnectivity(); });
}

void C::performSelector_onRequestOnlineProcess() {
    updateControllerState("performSelector_onRequestOnlineProcess", kIdle);
    // The stored text goes through validateFormat61 on delivery, not when it was stored. The same
    // field also serves the verify-ID request, so it is emptied after each use and neither request
    // hands over the other's data.
    postToDelegate(
        Op::onZodIdiza0RequestOnlineProcess_,
        [this](Delegate& d) { d.onZodIdiza0RequestOnlineProcess(validateFormat61(data().tlvHexString())); },
        [] { data().setTlvHexString(""); });
}

void C::performSelector_onRequestFinalConfirm() {
    updateControllerState("performSelector_onRequestFinalConfirm", kIdle);
    postToDelegate(Op::onZodIdiza0RequestFinalConfirm, [](Delegate& d) { d.onZodIdiza0RequestFinalConfirm(); });
}

void C::performSelector_onRequestVerifyID() {
    updateControllerState("performSelector_onRequestVerifyID", kIdle);
    postToDelegate(
        Op::onZodIdiza0RequestVerifyID_, [](Delegate& d) { d.onZodIdiza0RequestVerifyID(data().tlvHexString()); },
        [] { data().setTlvHexString(""); });
}

void C::performSelector_onReturnCheckCardResult() {
    // Without a card the exchange is over and the quiet stop is posted. Every other result takes
    // the ten-second call instead.
    if (data().checkCardResult() == EmvDevice3_ZIOldProtocl_CmdTempData::kCheckCardResultNoCard)
        postQuietStop();
    else
        performSelector_stopAudioAfterPressedHome(10.0);
    updateControllerState("performSelector_onReturnCheckCardResult", kIdle);
    // Card data is emptied once the delegate has returned, so it does not stay in the shared
    // store. The result number is left in place.
    postToDelegate(
        Op::onZodIdiza0ReturnCheckCardResult_cardDataDict_,
        [](Delegate& d) { d.onZodIdiza0ReturnCheckCardResult(data().checkCardResult(), data().cardDataDict()); },
        [] { data().setCardDataDict({}); });
}

void C::performSelector_onReturnTransactionResult() {
    // The block below reads TransactionResult only when it runs, after this reset, so the reset
    // must leave tempTransactionResultData alone.
    ResetTimerAndResetTempData();
    data().clearPresetAmountData();
    postQuietStop();
    postToDelegate(Op::onZodIdiza0ReturnTransactionResult_data_, [](Delegate& d) {
        // A missing or unreadable result is delivered as 0. The data argument is an empty
        // dictionary in every case.
        const auto result = data().tempTransactionResultData().signedInteger("TransactionResult").valueOr(0);
        d.onZodIdiza0ReturnTransactionResult(static_cast<int>(result), Dictionary());
    });
}

void C::performSelector_onReturnEncryptDataResult() {
    updateControllerState("performSelector_onReturnEncryptDataResult", kIdle);
    // The result is not emptied after the call; prepareChunks does that when the next transfer
    // starts.
    postToDelegate(Op::onZodIdiza0ReturnEncryptDataResult_ksn_, [](Delegate& d) {
        d.onZodIdiza0ReturnEncryptDataResult(data().tempEncryptDataResult(), data().tempEncryptDataKsn());
    });
}

void C::performSelector_onZodIdiza0ReturnRuvazBatchExchangeApduResult(const Value& result) {
    // The results come in as an argument because decodeRuvazExchange has cleared the batch store
    // by now. A value that is no dictionary reaches the delegate as an empty optional.
    const Dictionary* d = result.ifDictionary();
    postToDelegate(Op::onZodIdiza0ReturnRuvazBatchExchangeApduResult_,
                   [copy = d ? std::optional<Dictionary>(*d) : std::nullopt](Delegate& delegate) {
                       delegate.onZodIdiza0ReturnRuvazBatchExchangeApduResult(copy);
                   });
}

void C::performSelector_onWaitingForCard() {
    // The state stays 2 while the reader waits for a card.
    armReplyTimer(static_cast<double>(data().tempCheckCardTimeout()) + 10.0, 0);
    postToDelegate(Op::onZodIdiza0WaitingForCard, [](Delegate& d) { d.onZodIdiza0WaitingForCard(); });
}

// ---------------------------------------------------------------- value helpers

std::string C::batteryVoltageToPercentage(const Value& voltage) const {
    // The same 101-entry table and walk as the device-information decoder.
    if (const std::string* text = voltage.ifText()) return EmvDevice3_TagDecodeUtility::batteryVoltageToPercentage(*text);
    // The table works on text, so a voltage that is not text is turned into volts and printed
    // first.
    return EmvDevice3_TagDecodeUtility::batteryVoltageToPercentage(std::to_string(Common::voltsOf(voltage)));
}

std::string C::appendLeadingZeroForSetAmount(double amount, int currencyCode) const {
    // Minor units 0, 3 and 4 as they are (4 as the amount checks count
    // them), every other currency with two.
    const int exponent = EmvDevice3_Amount::getNumberOfExponentByCode(currencyCode);
    // An exponent of 1, or any other value outside 0, 3 and 4, is treated as 2, so an unknown
    // currency is padded like one with cents.
    return Common::paddedAmount(amount, exponent == 0 || exponent == 3 || exponent == 4 ? exponent : 2);
}

}  // namespace trovix
