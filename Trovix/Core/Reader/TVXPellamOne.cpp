/*
 * Links TVXPellamOne to its parent TVXPellam and tells the property system how to create one; it
 * declares no further properties.
 */
#include "Trovix/Core/Reader/TVXPellamOne.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPellamOne::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXPellamOne>("TVXPellamOne", NSObjectHelper::kSDKLibrary, &TVXPellam::describedClass())
            .factory([] { return std::make_shared<TVXPellamOne>(); })
            .build();
    return table;
}

}  // namespace trovix
