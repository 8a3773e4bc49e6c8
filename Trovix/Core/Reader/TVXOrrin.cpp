/*
 * Describes the Orrin family to the property system as a child of TVXDEROVDevice. It lists no
 * properties of its own, only a name and a factory.
 */
#include "Trovix/Core/Reader/TVXOrrin.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXOrrin::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXOrrin>("TVXOrrin", NSObjectHelper::kSDKLibrary, &TVXDEROVDevice::describedClass())
            .factory([] { return std::make_shared<TVXOrrin>(); })
            .build();
    return table;
}

}  // namespace trovix
