/*
 * Carries card data from setters and gateway answers into a transaction and passes cancellation on
 * to the reader workflow. Gateway fields arrive by key through the property table, which calls the
 * same setters as direct callers, so a number from either route can fill in the card brand. The
 * base class's steps come last when an answer is applied but first when cancelling.
 */
#include "Trovix/Core/Transaction/TVXCardTransaction.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXConnectedReaderSource.h"
#include "Trovix/Core/Utilities/TVXCreditCardUtility.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

namespace trovix {

TVXCardTransaction::TVXCardTransaction(TVXTransactionType type)
    : TVXTransaction(type), cardReader_(TVXConnectedReaderSource::currentConnectedReader()) {}

void TVXCardTransaction::setCardReader(std::shared_ptr<TrovixCardReader> v) { cardReader_ = std::move(v); }

void TVXCardTransaction::setSignature(std::shared_ptr<TVXSignature> v) { signature_ = std::move(v); }

void TVXCardTransaction::fillCardTypeFrom(const Text& number) {
    // A brand already present is kept, so replacing the card number later does not update it. To
    // have it derived again, clear cardType before setting the number.
    if (!cardType_) cardType_ = TVXCreditCardUtility::getCardTypeFromBin(number);
}

void TVXCardTransaction::setMaskedPAN(Text v) {
    maskedPAN_ = std::move(v);
    // Reads the member because the parameter has already been moved from.
    fillCardTypeFrom(maskedPAN_);
}

void TVXCardTransaction::setCardNumber(Text v) {
    cardNumber_ = std::move(v);
    fillCardTypeFrom(cardNumber_);
}

bool TVXCardTransaction::setValueForKey(const platform::Value& value, const std::string& key) {
    // Refused before the base class sees it, so a gateway answer cannot replace the transaction's
    // currency.
    if (key == "currency") return false;
    return TVXTransaction::setValueForKey(value, key);
}

void TVXCardTransaction::applyGatewayResponse(std::shared_ptr<TVXGatewayResponse> response) {
    if (!response) {
        // Nothing to copy: the base declines and stores.
        TVXTransaction::applyGatewayResponse(nullptr);
        return;
    }
    // The answer is turned into a separate dictionary, which is used both for the bulk copy and
    // for setting the brand again.
    const platform::Dictionary fields = NSObjectHelper::convertToDict(*response);
    setValuesForKeysWithDictionary(fields);
    // A card number set above may have filled the brand from its BIN; the
    // gateway's own brand wins whatever order the entries came in.
    if (fields.contains("cardType")) setValueForKey(*fields.get("cardType"), "cardType");
    // Runs last because the base stores the transaction, and the record should include the card
    // fields copied above. The response is moved away here and must not be used afterwards.
    TVXTransaction::applyGatewayResponse(std::move(response));
}

void TVXCardTransaction::cancel() {
    // The base goes first so that the cancelled status is in place before the workflow ends its
    // run and its handler is called.
    TVXTransaction::cancel();
    // Also with the reader gone: the workflow then ends its run, so that the
    // run's handler still hears its one ending.
    if (transactionWorkflow()) transactionWorkflow()->cancelTransaction();
}

const platform::ClassDescription& TVXCardTransaction::describedClass() {
    using C = TVXCardTransaction;
    // Built once, on first use, and linked to the base class's table. The strings are the keys
    // that gateway fields are matched by, so renaming one silently stops that field from being
    // copied. The factory uses the default constructor, so an object made through it starts with
    // no reader, even if one is connected.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("TVXCardTransaction", NSObjectHelper::kSDKLibrary, &TVXTransaction::describedClass())
            .property("cardReader", &C::cardReader, &C::setCardReader)
            .property("signature", &C::signature, &C::setSignature, "TVXSignature")
            .property("cardInterface", &C::cardInterface, &C::setCardInterface)
            .property("cardExpiryMonth", &C::cardExpiryMonth, &C::setCardExpiryMonth)
            .property("cardExpiryYear", &C::cardExpiryYear, &C::setCardExpiryYear)
            .property("maskedPAN", &C::maskedPAN, &C::setMaskedPAN)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("CVV2", &C::CVV2, &C::setCVV2)
            .property("address", &C::address, &C::setAddress)
            .property("postalCode", &C::postalCode, &C::setPostalCode)
            .property("cardNumber", &C::cardNumber, &C::setCardNumber)
            .property("cardholderVerificationMethod", &C::cardholderVerificationMethod,
                      &C::setCardholderVerificationMethod)
            .factory([] { return std::make_shared<C>(); })
            .build();
    return table;
}

}  // namespace trovix
