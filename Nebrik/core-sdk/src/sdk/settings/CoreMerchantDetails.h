// The merchant's name and address as the gateway keeps them, for receipts.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

// Plain holder of seven optional texts, filled at once by the constructor or one by one through
// the setters.
class CoreMerchantDetails : public CorePropertyObject {
public:
    // Has to be declared because the other constructor suppresses the implicit one; it leaves each
    // text absent, which differs from an empty text.
    CoreMerchantDetails() = default;
    // initWithName:city:address1:address2:address3:country:andPhone:
    CoreMerchantDetails(Text name, Text city, Text address1, Text address2, Text address3, Text country, Text phone);

    CORE_PROPERTY(Text, name, setName)
    CORE_PROPERTY(Text, city, setCity)
    CORE_PROPERTY(Text, address1, setAddress1)
    CORE_PROPERTY(Text, address2, setAddress2)
    CORE_PROPERTY(Text, address3, setAddress3)
    CORE_PROPERTY(Text, country, setCountry)
    CORE_PROPERTY(Text, phone, setPhone)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    // Fields are initialised in this order, whatever the order of the constructor's initialiser
    // list; keep the two the same.
    Text name_{};
    Text city_{};
    Text address1_{};
    Text address2_{};
    Text address3_{};
    Text country_{};
    Text phone_{};
};

}  // namespace trovix
