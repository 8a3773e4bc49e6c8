/*
 * Constructs refunds and describes their properties by name in a table built once on first use.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// Leaves the order id and the other fields at their initial values; callers set them afterwards.
CoreRefund::CoreRefund(Number amount) : amount_(amount) {}

// Takes the order id by value and moves it, so a temporary is not copied again.
CoreRefund::CoreRefund(Number amount, Text orderId) : amount_(amount), orderId_(std::move(orderId)) {}

const platform::ClassDescription& CoreRefund::describedClass() {
    using C = CoreRefund;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreRefund", NSObjectHelper::kSDKLibrary, nullptr)
            .property("amount", &C::amount, &C::setAmount)
            .property("orderId", &C::orderId, &C::setOrderId)
            .property("reason", &C::reason, &C::setReason)
            .property("uniqueRef", &C::uniqueRef, &C::setUniqueRef)
            .property("autoReady", &C::autoReady, &C::setAutoReady)
            .property("_operator", &C::_operator, &C::set_operator)
            .build();
    return table;
}

}  // namespace trovix
