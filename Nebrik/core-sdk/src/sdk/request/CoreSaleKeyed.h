// A sale of a keyed card: number, security code, expiry date, the address
// lines for address verification, and the reader's encryption of the keyed
// data with its key serial number (absent when keyed in clear). The card
// number and security code are whole card data: never logged.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"

namespace trovix {

class CoreSaleKeyed : public CoreSale {
public:
    using CoreSale::CoreSale;

    CORE_PROPERTY(Text, cardNumber, setCardNumber)
    CORE_PROPERTY(Text, cardCvv, setCardCvv)
    CORE_PROPERTY(Text, expiryDate, setExpiryDate)
    CORE_PROPERTY(Text, avsAddress1, setAvsAddress1)
    CORE_PROPERTY(Text, avsPostCode, setAvsPostCode)
    CORE_PROPERTY(Text, encryptedData, setEncryptedData)
    CORE_PROPERTY(Text, ksn, setKsn)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text cardNumber_{};
    Text cardCvv_{};
    Text expiryDate_{};
    Text avsAddress1_{};
    Text avsPostCode_{};
    Text encryptedData_{};
    Text ksn_{};
};

}  // namespace trovix
