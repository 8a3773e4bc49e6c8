/*
 * Describes the Pellam family as a child of TVXDEROVDevice, with a factory that makes a plain
 * TVXPellam and no properties added.
 */
#include "Trovix/Core/Reader/TVXPellam.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPellam::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXPellam>("TVXPellam", NSObjectHelper::kSDKLibrary, &TVXDEROVDevice::describedClass())
            .factory([] { return std::make_shared<TVXPellam>(); })
            .build();
    return table;
}

}  // namespace trovix
