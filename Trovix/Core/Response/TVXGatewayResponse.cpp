/*
 * Gives gateway responses their by-name property table and the base versions of the two operations
 * that depend on the gateway. Both of those raise, so a plain response can carry data but can't
 * say whether it was approved; a derived class has to answer that.
 */
#include "Trovix/Core/Response/TVXGatewayResponse.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

namespace trovix {

// There is no return value after the call, so this relies on the helper always throwing.
bool TVXGatewayResponse::isApproved() const { TVXErrorHandlerService::raiseMethodNotImplementedException(); }

std::string TVXGatewayResponse::getEmvPayload() const { TVXErrorHandlerService::raiseMethodNotImplementedException(); }

const platform::ClassDescription& TVXGatewayResponse::describedClass() {
    using R = TVXGatewayResponse;
    // The names are string literals, separate from the C++ identifiers, so renaming a getter
    // leaves its key alone, while changing a literal breaks whoever reads that key. isApproved and
    // getEmvPayload are left out, so walking the properties of a base response doesn't run into
    // their exceptions. The null parent makes this the root of its table chain, and the factory
    // makes the base class, not a gateway's own type.
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TVXGatewayResponse", NSObjectHelper::kSDKLibrary, nullptr)
            .property("emvTagListArray", &R::emvTagListArray, &R::setEmvTagListArray)
            .property("approvalCode", &R::approvalCode, &R::setApprovalCode)
            .property("authorizedAmount", &R::authorizedAmount, &R::setAuthorizedAmount)
            .property("cvvResponseCode", &R::cvvResponseCode, &R::setCvvResponseCode)
            .property("currency", &R::currency, &R::setCurrency)
            .property("uniqueRef", &R::uniqueRef, &R::setUniqueRef)
            .property("avsResponseCode", &R::avsResponseCode, &R::setAvsResponseCode)
            .property("transactionTime", &R::transactionTime, &R::setTransactionTime)
            .property("statusDescription", &R::statusDescription, &R::setStatusDescription)
            .property("code", &R::code, &R::setCode)
            .property("cardHolderName", &R::cardHolderName, &R::setCardHolderName)
            .property("cardNumber", &R::cardNumber, &R::setCardNumber)
            .property("cardType", &R::cardType, &R::setCardType)
            .property("expiryDate", &R::expiryDate, &R::setExpiryDate)
            .property("didPerformReversal", &R::didPerformReversal, &R::setDidPerformReversal)
            .property("secureCardReference", &R::secureCardReference, &R::setSecureCardReference)
            .property("secureCardMerchantRef", &R::secureCardMerchantRef, &R::setSecureCardMerchantRef)
            .property("cardExpiryMonth", &R::cardExpiryMonth, &R::setCardExpiryMonth)
            .property("cardExpiryYear", &R::cardExpiryYear, &R::setCardExpiryYear)
            .property("maskedPAN", &R::maskedPAN, &R::setMaskedPAN)
            .property("transactionResponse", &R::transactionResponse, &R::setTransactionResponse)
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace trovix
