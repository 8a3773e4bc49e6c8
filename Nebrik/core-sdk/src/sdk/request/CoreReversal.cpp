/*
 * Describes a reversal's three properties by name, each with its getter and setter. The static
 * table is initialised once, even when several threads make the first call together.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreReversal::describedClass() {
    using C = CoreReversal;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreReversal", NSObjectHelper::kSDKLibrary, nullptr)
            .property("deviceType", &C::deviceType, &C::setDeviceType)
            .property("uniqueRef", &C::uniqueRef, &C::setUniqueRef)
            .property("reason", &C::reason, &C::setReason)
            .build();
    return table;
}

}  // namespace trovix
