/*
 * Describes the keyed sale: the card data, address lines and encrypted form are added to the
 * general sale's properties.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreSaleKeyed::describedClass() {
    using C = CoreSaleKeyed;
    // Clear and encrypted card data are registered alike, so code that walks this table to print
    // or copy an object also meets the card number and security code.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSaleKeyed", NSObjectHelper::kSDKLibrary, &CoreSale::describedClass())
            .property("cardNumber", &C::cardNumber, &C::setCardNumber)
            .property("cardCvv", &C::cardCvv, &C::setCardCvv)
            .property("expiryDate", &C::expiryDate, &C::setExpiryDate)
            .property("avsAddress1", &C::avsAddress1, &C::setAvsAddress1)
            .property("avsPostCode", &C::avsPostCode, &C::setAvsPostCode)
            .property("encryptedData", &C::encryptedData, &C::setEncryptedData)
            .property("ksn", &C::ksn, &C::setKsn)
            .build();
    return table;
}

}  // namespace trovix
