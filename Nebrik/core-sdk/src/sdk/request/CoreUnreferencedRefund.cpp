/*
 * Supplies the constructors and the property table of a refund that stands on its own. The class
 * resembles a sale in several fields but does not derive from it, so shared names such as `amount`
 * and `orderId` are registered here again.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

CoreUnreferencedRefund::CoreUnreferencedRefund(Number amount) : amount_(amount) {}

// The initialisers follow the order in which the members are declared, which is the order they run
// in.
CoreUnreferencedRefund::CoreUnreferencedRefund(Number amount, Text orderId)
    : amount_(amount), orderId_(std::move(orderId)) {}

const platform::ClassDescription& CoreUnreferencedRefund::describedClass() {
    using C = CoreUnreferencedRefund;
    // Keyed and swiped card fields share one table; registering both says nothing about which of
    // them a given refund has filled.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreUnreferencedRefund", NSObjectHelper::kSDKLibrary, nullptr)
            .property("amount", &C::amount, &C::setAmount)
            .property("orderId", &C::orderId, &C::setOrderId)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("cardNumber", &C::cardNumber, &C::setCardNumber)
            .property("cardCvv", &C::cardCvv, &C::setCardCvv)
            .property("cardType", &C::cardType, &C::setCardType)
            .property("expiryDate", &C::expiryDate, &C::setExpiryDate)
            .property("reason", &C::reason, &C::setReason)
            .property("autoReady", &C::autoReady, &C::setAutoReady)
            .property("_operator", &C::_operator, &C::set_operator)
            .property("encryptedTrackData", &C::encryptedTrackData, &C::setEncryptedTrackData)
            .property("ksn", &C::ksn, &C::setKsn)
            .build();
    return table;
}

}  // namespace trovix
