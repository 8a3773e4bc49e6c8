/*
 * Describes the properties of one listed transaction by name, each with its getter and setter. The
 * entries are filled and exported by CoreTransactions, which names this class as the element type
 * of its list.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactionSummary.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTransactionSummary::describedClass() {
    using C = CoreTransactionSummary;
    // Built once, on the first call, and shared from then on. The null argument stands where
    // derived classes pass their base's description, so the table starts without inherited
    // properties. The name "CoreTransactionSummary" is the one the list's description uses; change
    // both together.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTransactionSummary", NSObjectHelper::kSDKLibrary, nullptr)
            .property("amount", &C::amount, &C::setAmount)
            .property("orderId", &C::orderId, &C::setOrderId)
            .property("transactionDate", &C::transactionDate, &C::setTransactionDate)
            .property("transactionState", &C::transactionState, &C::setTransactionState)
            .property("transactionStatus", &C::transactionStatus, &C::setTransactionStatus)
            .property("transactionType", &C::transactionType, &C::setTransactionType)
            .property("uniqueRef", &C::uniqueRef, &C::setUniqueRef)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("cardNumber", &C::cardNumber, &C::setCardNumber)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("currency", &C::currency, &C::setCurrency)
            .build();
    return table;
}

}  // namespace trovix
