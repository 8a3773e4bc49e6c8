// A refund of an earlier transaction, named by the gateway's `uniqueRef`.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreRefund : public CorePropertyObject {
public:
    // Starts with every field value-initialised, for callers that fill the refund through its
    // setters.
    CoreRefund() = default;
    // init:
    explicit CoreRefund(Number amount);
    // init:withOrderID:
    CoreRefund(Number amount, Text orderId);

    CORE_PROPERTY(Number, amount, setAmount)
    CORE_PROPERTY(Text, orderId, setOrderId)
    CORE_PROPERTY(Text, reason, setReason)
    CORE_PROPERTY(Text, uniqueRef, setUniqueRef)
    CORE_PROPERTY(BooleanNumber, autoReady, setAutoReady)
    CORE_PROPERTY(Text, _operator, set_operator)

    static const platform::ClassDescription& describedClass();
    // Being virtual, this gives the refund's own table even through a base reference.
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Number amount_{};
    Text orderId_{};
    Text reason_{};
    Text uniqueRef_{};
    BooleanNumber autoReady_{};
    // The word operator is reserved in C++, so the property carries a leading underscore, and its
    // setter is set_operator.
    Text _operator_{};
};

}  // namespace trovix
