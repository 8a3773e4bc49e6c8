// One transaction of a transaction list: amount in major units, the texts as
// the gateway sends them, the card details and the CoreCurrency number of the
// amount's currency.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreTransactionSummary : public CorePropertyObject {
public:
    CORE_PROPERTY(Number, amount, setAmount)
    CORE_PROPERTY(Text, orderId, setOrderId)
    CORE_PROPERTY(Text, transactionDate, setTransactionDate)
    CORE_PROPERTY(Text, transactionState, setTransactionState)
    CORE_PROPERTY(Text, transactionStatus, setTransactionStatus)
    CORE_PROPERTY(Text, transactionType, setTransactionType)
    CORE_PROPERTY(Text, uniqueRef, setUniqueRef)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(Text, cardNumber, setCardNumber)
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(int, currency, setCurrency)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Number amount_{};
    Text orderId_{};
    Text transactionDate_{};
    Text transactionState_{};
    Text transactionStatus_{};
    Text transactionType_{};
    Text uniqueRef_{};
    Text cardHolderName_{};
    Text cardNumber_{};
    Text cardType_{};
    int currency_{};
};

}  // namespace trovix
