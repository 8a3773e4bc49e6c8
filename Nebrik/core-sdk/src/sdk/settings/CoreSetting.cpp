/*
 * Supplies the root description for settings entries: an empty table that the derived entries pass
 * as their base.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreSetting::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<CoreSetting>("CoreSetting", NSObjectHelper::kSDKLibrary, nullptr)
            .build();
    return table;
}

}  // namespace trovix
