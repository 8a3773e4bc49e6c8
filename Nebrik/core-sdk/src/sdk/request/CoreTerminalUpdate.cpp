/*
 * Describes the settings change as three separate lists, one for each kind of action the gateway
 * is to take.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTerminalUpdate::describedClass() {
    using C = CoreTerminalUpdate;
    // All three lists hold CoreSetting objects, so the property name alone tells creation, change
    // and deletion apart.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTerminalUpdate", NSObjectHelper::kSDKLibrary, nullptr)
            .property("settingsCreate", &C::settingsCreate, &C::setSettingsCreate, "CoreSetting")
            .property("settingsUpdate", &C::settingsUpdate, &C::setSettingsUpdate, "CoreSetting")
            .property("settingsDelete", &C::settingsDelete, &C::setSettingsDelete, "CoreSetting")
            .build();
    return table;
}

}  // namespace trovix
