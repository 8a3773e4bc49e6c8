// A transaction paid by card: the reader it runs on (the one connected when
// the transaction was made), the card's data, the cardholder's signature and
// the handlers the gateway edition and the reader workflow call for prompts.
//
// A gateway answer is taken over by property name (the response's property
// dictionary set on the transaction by key); keys that name no property are
// ignored and "currency" is never taken. Setting a card number or a masked
// number while no brand is known fills `cardType` from its BIN.
//
// Owned by the host app; main thread, like the reader workflow's callbacks.
#pragma once

#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXCardholderVerificationMethods.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trovix {

class TrovixCardReader;
class TVXSignature;

class TVXCardTransaction : public TVXTransaction {
public:
    using AccountSelectionHandler = std::function<void(std::vector<std::string> applications)>;

    TVXCardTransaction() = default;
    // initWithType: the base initialiser, then `cardReader` = the reader
    // connected now (TVXConnectedReaderSource), nullptr when none.
    explicit TVXCardTransaction(TVXTransactionType type);

    // Copies the response's property dictionary onto the transaction, then the
    // base steps (identifiers, texts, user, approved amount, status, store).
    // The response's own `cardType`, when it has one, is the one kept.
    void applyGatewayResponse(std::shared_ptr<TVXGatewayResponse> response) override;
    // The base cancel (pending status CANCELLED, stored); then the
    // workflow's cancelTransaction, which stops the reader step, or ends the
    // run at once when its reader is gone.
    void cancel() override;
    // Key-value setting that never takes "currency".
    bool setValueForKey(const platform::Value& value, const std::string& key) override;

    void setOnSignatureRequired(std::function<void()> handler) override { onSignatureRequired_ = std::move(handler); }
    const std::function<void()>& onSignatureRequired() const { return onSignatureRequired_; }
    const AccountSelectionHandler& onAccountSelectionRequired() const { return onAccountSelectionRequired_; }
    void setOnAccountSelectionRequired(AccountSelectionHandler h) { onAccountSelectionRequired_ = std::move(h); }
    // Second name for setOnAccountSelectionRequired.
    void setOnAccountSelectionRequiredListener(AccountSelectionHandler h) { setOnAccountSelectionRequired(std::move(h)); }

    const std::shared_ptr<TrovixCardReader>& cardReader() const { return cardReader_; }
    void setCardReader(std::shared_ptr<TrovixCardReader> v);
    const std::shared_ptr<TVXSignature>& signature() const { return signature_; }
    void setSignature(std::shared_ptr<TVXSignature> v);
    // Card interface number; kept for the host app.
    std::uint64_t cardInterface() const { return cardInterface_; }
    void setCardInterface(std::uint64_t v) { cardInterface_ = v; }
    const Text& cardExpiryMonth() const { return cardExpiryMonth_; }
    void setCardExpiryMonth(Text v) { cardExpiryMonth_ = std::move(v); }
    const Text& cardExpiryYear() const { return cardExpiryYear_; }
    void setCardExpiryYear(Text v) { cardExpiryYear_ = std::move(v); }
    const Text& maskedPAN() const { return maskedPAN_; }
    // Stores the masked number, then fills cardType from it when none is set.
    void setMaskedPAN(Text v);
    // Card brand name, such as "VISA".
    const Text& cardType() const { return cardType_; }
    void setCardType(Text v) { cardType_ = std::move(v); }
    const Text& cardHolderName() const { return cardHolderName_; }
    void setCardHolderName(Text v) { cardHolderName_ = std::move(v); }
    // Card verification value of a keyed card: sensitive, never logged.
    const Text& CVV2() const { return CVV2_; }
    void setCVV2(Text v) { CVV2_ = std::move(v); }
    const Text& address() const { return address_; }
    void setAddress(Text v) { address_ = std::move(v); }
    const Text& postalCode() const { return postalCode_; }
    void setPostalCode(Text v) { postalCode_ = std::move(v); }
    // Full card number of a keyed card: never logged.
    const Text& cardNumber() const { return cardNumber_; }
    // Stores the number, then fills cardType from it when none is set.
    void setCardNumber(Text v);
    TVXCardholderVerificationMethod cardholderVerificationMethod() const { return cardholderVerificationMethod_; }
    void setCardholderVerificationMethod(TVXCardholderVerificationMethod v) { cardholderVerificationMethod_ = v; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    void fillCardTypeFrom(const Text& number);

    std::shared_ptr<TrovixCardReader> cardReader_;
    std::shared_ptr<TVXSignature> signature_;
    std::uint64_t cardInterface_ = 0;
    Text cardExpiryMonth_;
    Text cardExpiryYear_;
    Text maskedPAN_;
    Text cardType_;
    Text cardHolderName_;
    Text CVV2_;
    Text address_;
    Text postalCode_;
    Text cardNumber_;
    TVXCardholderVerificationMethod cardholderVerificationMethod_ = TVXCardholderVerificationMethod::UNKNOWN;
    std::function<void()> onSignatureRequired_;
    AccountSelectionHandler onAccountSelectionRequired_;
};

}  // namespace trovix
