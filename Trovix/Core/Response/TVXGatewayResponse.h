// The gateway's answer to a transaction: approval, identifiers, amounts,
// texts, the card data as the gateway returns it and, for EMV, the result
// payload for the reader. The base class is abstract about what depends on
// the gateway's wire format (`isApproved`, `getEmvPayload`); the gateway
// edition and the reader bridge derive from it.
//
// Its properties are read by name: a card transaction takes a response over
// through the response's property dictionary (NSObjectHelper::convertToDict),
// so the property names are a contract with the transaction classes. A raw
// record can be set onto a response by key; keys that name no property are
// ignored.
//
// Built by an edition per gateway answer and kept by the transaction it was
// applied to; not changed afterwards. Main thread.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Text/Date.h"
#include "Platform/Records/KeyValueObject.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class TVXGatewayResponse : public platform::KeyValueObject {
public:
    using Text = std::optional<std::string>;

    TVXGatewayResponse() = default;
    // initWithResponse: keeps the edition's raw response object.
    explicit TVXGatewayResponse(platform::Value response) : transactionResponse_(std::move(response)) {}

    // Abstract: whether the gateway approved. Raises MethodNotImplementedException here.
    virtual bool isApproved() const;
    // Abstract: the EMV result for the reader's online result, as upper-case
    // TLV hex text. Raises MethodNotImplementedException here.
    virtual std::string getEmvPayload() const;

    const std::optional<platform::Array>& emvTagListArray() const { return emvTagListArray_; }
    void setEmvTagListArray(std::optional<platform::Array> v) { emvTagListArray_ = std::move(v); }
    const Text& approvalCode() const { return approvalCode_; }
    void setApprovalCode(Text v) { approvalCode_ = std::move(v); }
    // Decimal text; the transaction turns it into its approved amount.
    const Text& authorizedAmount() const { return authorizedAmount_; }
    void setAuthorizedAmount(Text v) { authorizedAmount_ = std::move(v); }
    const Text& cvvResponseCode() const { return cvvResponseCode_; }
    void setCvvResponseCode(Text v) { cvvResponseCode_ = std::move(v); }
    const Text& currency() const { return currency_; }
    void setCurrency(Text v) { currency_ = std::move(v); }
    // Becomes the transaction's external identifier.
    const Text& uniqueRef() const { return uniqueRef_; }
    void setUniqueRef(Text v) { uniqueRef_ = std::move(v); }
    const Text& avsResponseCode() const { return avsResponseCode_; }
    void setAvsResponseCode(Text v) { avsResponseCode_ = std::move(v); }
    const std::optional<platform::Date>& transactionTime() const { return transactionTime_; }
    void setTransactionTime(std::optional<platform::Date> v) { transactionTime_ = v; }
    // Becomes the transaction's response text.
    const Text& statusDescription() const { return statusDescription_; }
    void setStatusDescription(Text v) { statusDescription_ = std::move(v); }
    // The result code the edition decides approval from.
    const Text& code() const { return code_; }
    void setCode(Text v) { code_ = std::move(v); }
    const Text& cardHolderName() const { return cardHolderName_; }
    void setCardHolderName(Text v) { cardHolderName_ = std::move(v); }
    // As returned, masked by the gateway.
    const Text& cardNumber() const { return cardNumber_; }
    void setCardNumber(Text v) { cardNumber_ = std::move(v); }
    const Text& cardType() const { return cardType_; }
    void setCardType(Text v) { cardType_ = std::move(v); }
    const Text& expiryDate() const { return expiryDate_; }
    void setExpiryDate(Text v) { expiryDate_ = std::move(v); }
    bool didPerformReversal() const { return didPerformReversal_; }
    void setDidPerformReversal(bool v) { didPerformReversal_ = v; }
    const Text& secureCardReference() const { return secureCardReference_; }
    void setSecureCardReference(Text v) { secureCardReference_ = std::move(v); }
    const Text& secureCardMerchantRef() const { return secureCardMerchantRef_; }
    void setSecureCardMerchantRef(Text v) { secureCardMerchantRef_ = std::move(v); }
    const Text& cardExpiryMonth() const { return cardExpiryMonth_; }
    void setCardExpiryMonth(Text v) { cardExpiryMonth_ = std::move(v); }
    const Text& cardExpiryYear() const { return cardExpiryYear_; }
    void setCardExpiryYear(Text v) { cardExpiryYear_ = std::move(v); }
    const Text& maskedPAN() const { return maskedPAN_; }
    void setMaskedPAN(Text v) { maskedPAN_ = std::move(v); }
    // The edition's raw response, kept for getEmvPayload.
    const platform::Value& transactionResponse() const { return transactionResponse_; }
    void setTransactionResponse(platform::Value v) { transactionResponse_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::optional<platform::Array> emvTagListArray_;
    Text approvalCode_;
    Text authorizedAmount_;
    Text cvvResponseCode_;
    Text currency_;
    Text uniqueRef_;
    Text avsResponseCode_;
    std::optional<platform::Date> transactionTime_;
    Text statusDescription_;
    Text code_;
    Text cardHolderName_;
    Text cardNumber_;
    Text cardType_;
    Text expiryDate_;
    bool didPerformReversal_ = false;
    Text secureCardReference_;
    Text secureCardMerchantRef_;
    Text cardExpiryMonth_;
    Text cardExpiryYear_;
    Text maskedPAN_;
    platform::Value transactionResponse_;
};

}  // namespace trovix
