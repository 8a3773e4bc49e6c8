// EmvDevice3_ZROldProtocl_MainController: the amount (an answer to the
// reader's request, or a preset the reader's later request takes), its
// cancel, the reader's own amount entry, and receipt printing in blocks.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <cstdlib>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;

namespace {
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
// Twelve digits, which bytesFromHex packs into six bytes; it stands in wherever the transaction
// has no amount or no cashback to send.
constexpr const char* kZeroAmount = "000000000000";
constexpr const char* kSetAmount = "kCmdSet_SetAmount_0x04";
constexpr const char* kActiveSetAmount = "kCmdSet_ActiveSetAmount_0x7C";
constexpr const char* kPrint = "kCmdSet_PrintCommand_0x5E";

using oldprotocl::append;

}  // namespace

// Chooses between answering the reader with 0x04 and announcing a preset with 0x7C, builds the
// amount record once, then sends or stores it. False means nothing was sent: the input was invalid
// or the send gate refused.
bool C::setAmount(const Dictionary& request) {
    Dictionary in = request;
    // Dropped from the copy before validation, so neither the check nor getNumberOfExponent below
    // sees an exponent given by the caller.
    in.remove("currencyExponent");
    if (!EmvDevice3_Amount::isValidAmount_InputData_StartEmvOrSetAmount(in)) {
        updateControllerState("setAmount", kIdle);
        return false;
    }
    const std::string currencyCode = EmvDevice3_Amount::currencyCodeText(in);
    const int type = static_cast<int>(in.signedInteger("transactionType").valueOr(0));
    const Array characters = in.array("currencyCharacters").valueOr(Array{});
    const int exponent = EmvDevice3_Amount::getNumberOfExponent(in);
    std::string cmdName = kActiveSetAmount;
    {
        // A new amount replaces any earlier preset, so both stored forms are emptied before the
        // command is chosen.
        std::lock_guard lock(data().mutex());
        data().setPresetAmountCmdData({});
        data().setPresetAmountCmdDataWithCurrencyCharacters({});
        const std::string received = data().currReceivedCmdName();
        // A reader that asked waits for 0x04, also when another of its frames
        // (a display message) came after the request.
        if (received == "kCmdSet_SetAmount_0x05" || data().isRequestSetAmountByDevice()) {
            cmdName = kSetAmount;
        } else if (received == "kCmdSet_DeviceReturnAmount_0x57") {
            // After a 0x57 frame the amount counts as an answer too; setting the flag steers the
            // payload step below into its answering branch.
            data().setIsRequestSetAmountByDevice(true);
            cmdName = kSetAmount;
        }
    }
    if (!isPassedCheckingBeforeSendCommand(cmdName)) return false;

    const int code = std::atoi(currencyCode.c_str());
    const bool inquiry = type == EmvDevice3_GlobalEnum_TransactionType_Inquiry;
    // An inquiry carries zero for both amounts, whatever the request holds. Cashback is read only
    // for the cashback type; for other types a "cashbackAmount" in the request is ignored.
    const std::string amount = inquiry ? kZeroAmount : appendLeadingZeroForSetAmount(oldprotocl::amountValue(in, "amount"), code);
    const std::string cashback = !inquiry && type == EmvDevice3_GlobalEnum_TransactionType_Cashback
                                     ? appendLeadingZeroForSetAmount(oldprotocl::amountValue(in, "cashbackAmount"), code)
                                     : kZeroAmount;
    // Order on the wire: amount, cashback, currency code, transaction type byte. The longer form
    // adds the exponent and then the currency characters at the end, so both forms begin with the
    // same bytes.
    Bytes amountPart = platform::bytesFromHex(amount);
    append(amountPart, platform::bytesFromHex(cashback));
    append(amountPart, EmvDevice3_Amount::getAmountTagValue_CurrencyCode(currencyCode));
    amountPart.push_back(EmvDevice3_Amount::getAmountTagValue_TransactionType_UC(type));
    Bytes currencyPart = EmvDevice3_Amount::getAmountTagValue_CurrencyExponent(exponent);
    append(currencyPart, EmvDevice3_Amount::getAmountTagValue_CurrencyCharacters(characters, true));
    Bytes withCurrency = amountPart;
    append(withCurrency, currencyPart);

    Bytes payload;
    {
        std::lock_guard lock(data().mutex());
        // The flag is used up here, so one request takes one answer. A format version above 0 gets
        // the form with currency characters, version 0 the short one.
        if (data().isRequestSetAmountByDevice()) {
            // The reader waits for this answer.
            data().setIsRequestSetAmountByDevice(false);
            if (cmdName == kSetAmount) payload = data().setAmountCommandFormatVersion() > 0 ? withCurrency : amountPart;
        } else {
            // With no request pending, both forms are kept for later. 0x7C then carries only the
            // byte 10, not the amount itself.
            data().setPresetAmountCmdData(amountPart);
            data().setPresetAmountCmdDataWithCurrencyCharacters(withCurrency);
            payload = cmdName == kActiveSetAmount ? Bytes{0x10} : withCurrency;
        }
    }
    sendCommand(cmdName, payload);
    return true;
}

void C::cancelSetAmount() {
    // A cancel travels as the same command as an answered amount, with F4 as its whole payload.
    if (!isPassedCheckingBeforeSendCommand(kSetAmount)) return;
    sendCommand(kSetAmount, {0xF4});
}

void C::performSelector_onZodeRer0RequestConfirmAmount() {
    // A pending call of the same name is replaced, so requests less than 0.3 seconds apart on one
    // thread give the delegate one callback.
    performNamedAfter("triggerCallback_onZodeRer0RequestConfirmAmount", 0.3);
}

void C::triggerCallback_onZodeRer0RequestConfirmAmount() {
    postToDelegate(Op::onZodeRer0RequestConfirmAmount, [](Delegate& d) { d.onZodeRer0RequestConfirmAmount(); });
}

// ---------------------------------------------------------------- amount input

void C::enableInputAmount(const Dictionary& request) {
    Dictionary in = request;
    in.remove("currencyExponent");
    const std::string name = "kCmdSet_EnableInputAmount_0x5C";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    // Enabling and disabling share ID 0x5C; the second byte tells them apart, 00 here and 01 in
    // disableInputAmount.
    Bytes payload{0x10, 0x00};
    append(payload, EmvDevice3_Amount::getAmountPayload_CompletedAmount_EnableInputAmount(in, true));
    // The input type goes last and only to firmware that passes the 3.34 check; a request without
    // one sends type 0.
    if (isZodeRer0FirmwareSupportMoreParameter(3.34f, "amount input type")) {
        const int inputType = static_cast<int>(in.signedInteger("amountInputType").valueOr(0));
        append(payload, platform::bytesFromHex(EmvDevice3_Amount::getAmountTagValue_AmountInputType(inputType)));
    }
    sendCommand(name, payload);
}

void C::disableInputAmount() {
    const std::string name = "kCmdSet_DisableInputAmount_0x5C";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    sendCommand(name, {0x10, 0x01});
}

// ---------------------------------------------------------------- printing

void C::ZR0_sendPrintData(const Value& receipt) {
    // Runs before the send gate: the state returns to idle, the delegate gets the error, and the
    // stored print blocks stay untouched.
    const auto refuse = [&](const char* text) {
        updateControllerState("ZR0_sendPrintData", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  std::string("EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: ") + text);
    };
    const Bytes* bytes = receipt.ifBytes();
    if (!bytes) return refuse("Not array of NSData.");
    if (bytes->empty()) return refuse("Receipt data length is zero.");
    // Each block is 480 hex digits, or 240 bytes, and at most 255 blocks are allowed because count
    // and index take one byte each. A 500-byte receipt gives three blocks of 240, 240 and 20
    // bytes.
    const auto blocks = splitIntoChunks(platform::hexFromBytes(*bytes));
    if (!blocks) return refuse("Data is too long.");
    if (!isPassedCheckingBeforeSendCommand(kPrint)) return;
    {
        // Stored only once the gate has passed, so a refused print does not replace the blocks of
        // an earlier one.
        std::lock_guard lock(data().mutex());
        data().setTempSplittedReceiptDataArray(*blocks);
        data().setCurrSendPrinterSplittedDataIndex(1);
    }
    ZR0_sendCommand_sendPrintData(1);
}

void C::ZR0_sendCommand_sendPrintData(int blockNumber) {
    const Array blocks = data().tempSplittedReceiptDataArray();
    // Block numbers start at 1. With three blocks, 0 and 4 both return without sending; testing
    // for less than 1 first keeps the unsigned cast from wrapping.
    if (blockNumber < 1 || static_cast<std::size_t>(blockNumber - 1) >= blocks.size()) return;
    sendCommand(kPrint, chunkPayload(blocks, blockNumber));
}

}  // namespace trovix
