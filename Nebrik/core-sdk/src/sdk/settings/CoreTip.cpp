/*
 * Publishes a tip's amount, percentage, type and uid for access by property name, with
 * CoreSetting's description passed in as the parent.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTip::describedClass() {
    using C = CoreTip;
    // The static is initialised once, even when threads race to the first call.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTip", NSObjectHelper::kSDKLibrary, &CoreSetting::describedClass())
            .property("amount", &C::amount, &C::setAmount)
            .property("percentage", &C::percentage, &C::setPercentage)
            .property("tipType", &C::tipType, &C::setTipType)
            .property("uid", &C::uid, &C::setUid)
            .build();
    return table;
}

}  // namespace trovix
