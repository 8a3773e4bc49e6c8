// A refund to a card without an earlier transaction: the card keyed in, or
// swiped (encrypted track data with its key serial number).
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

// Both ways of giving the card live in one class here, unlike sales, which have a subclass for
// each.
class CoreUnreferencedRefund : public CorePropertyObject {
public:
    // Has to be declared, since the constructors below suppress the implicit one.
    CoreUnreferencedRefund() = default;
    // init:
    explicit CoreUnreferencedRefund(Number amount);
    // init:withOrderID:
    CoreUnreferencedRefund(Number amount, Text orderId);

    CORE_PROPERTY(Number, amount, setAmount)
    CORE_PROPERTY(Text, orderId, setOrderId)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(Text, cardNumber, setCardNumber)
    CORE_PROPERTY(Text, cardCvv, setCardCvv)
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(Text, expiryDate, setExpiryDate)
    CORE_PROPERTY(Text, reason, setReason)
    CORE_PROPERTY(BooleanNumber, autoReady, setAutoReady)
    CORE_PROPERTY(Text, _operator, set_operator)
    CORE_PROPERTY(Text, encryptedTrackData, setEncryptedTrackData)
    CORE_PROPERTY(Text, ksn, setKsn)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    // The empty braces matter for a refund made by the default constructor, which sets no amount.
    Number amount_{};
    Text orderId_{};
    Text cardHolderName_{};
    Text cardNumber_{};
    Text cardCvv_{};
    Text cardType_{};
    Text expiryDate_{};
    Text reason_{};
    BooleanNumber autoReady_{};
    // `operator` is a C++ keyword and can't name a member, hence the leading underscore, which the
    // property table keeps in its text name.
    Text _operator_{};
    Text encryptedTrackData_{};
    Text ksn_{};
};

}  // namespace trovix
