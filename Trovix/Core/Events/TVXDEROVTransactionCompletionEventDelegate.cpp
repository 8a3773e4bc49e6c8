/*
 * Defines the row of transaction callbacks that the listener base treats as answered by class.
 * Requests and results share the one row, so being answered does not mean that a request gets a
 * reply: that takes an attached handler.
 */
#include "Trovix/Core/Events/TVXDEROVTransactionCompletionEventDelegate.h"

namespace trovix {

const TVXDEROVEventListener::Operations& TVXDEROVTransactionCompletionEventDelegate::callbacks() {
    // A callback added here is answered by each listener of this class made afterwards, handler or
    // not. One left out is answered only by instances with a handler for it.
    static const Operations row{
        Operation::onRequestSetAmount,
        Operation::onRequestSelectApplication_,
        Operation::onReturnAmountConfirmResult_,
        Operation::onRequestFinalConfirm,
        Operation::onRequestOnlineProcess_,
        Operation::onReturnReversalData_,
        Operation::onReturnTransactionResult_,
        Operation::onReturnEnableInputAmountResult_,
        Operation::onReturnDisableInputAmountResult_,
        Operation::onReturnAmount_,
        Operation::onReturnCancelCheckCardResult_,
        Operation::onReturnCheckCardResult_cardData_,
        Operation::onReturnEmvCardDataResult_tlv_,
        Operation::onReturnEmvCardNumber_cardNumber_,
        Operation::onReturnEncryptPinResult_data_,
        Operation::onReturnEncryptDataResult_data_,
        Operation::onReturnPowerOnIccResult_ksn_atr_atrLength_,
        Operation::onReturnPowerOffIccResult_,
        Operation::onReturnApduResult_data_,
        Operation::onReturnNfcDetectCardResult_data_,
        Operation::onReturnNfcDataExchangeResult_data_,
        Operation::onReturnVASResult_data_,
        Operation::onRequestStartEmv,
    };
    return row;
}

// The base copies the shared row, so listeners do not depend on each other.
TVXDEROVTransactionCompletionEventDelegate::TVXDEROVTransactionCompletionEventDelegate()
    : TVXDEROVEventListener(callbacks()) {}

}  // namespace trovix
