/*
 * Describes the three texts of a certification authority key entry, on top of the description of
 * CoreSetting. The table is built once, on first use, and CoreSettings refers to it by its class
 * name.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreCaCertificate.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreCaCertificate::describedClass() {
    using C = CoreCaCertificate;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreCaCertificate", NSObjectHelper::kSDKLibrary, &CoreSetting::describedClass())
            .property("certificate", &C::certificate, &C::setCertificate)
            .property("exponent", &C::exponent, &C::setExponent)
            .property("rid", &C::rid, &C::setRid)
            .build();
    return table;
}

}  // namespace trovix
