/*
 * Publishes a tax's name, percentage and uid for access by property name, each with its getter and
 * setter, with CoreSetting's description passed in as the parent.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTax::describedClass() {
    using C = CoreTax;
    // Built on the first call and shared from then on.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTax", NSObjectHelper::kSDKLibrary, &CoreSetting::describedClass())
            .property("name", &C::name, &C::setName)
            .property("percentage", &C::percentage, &C::setPercentage)
            .property("uid", &C::uid, &C::setUid)
            .build();
    return table;
}

}  // namespace trovix
