/*
 * Describes TVXPellamC2XBT as a child of TVXPellamC2X. The factory makes the Bluetooth class
 * itself, so an object created from this table answers with its own connection method.
 */
#include "Trovix/Core/Reader/TVXPellamC2XBT.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPellamC2XBT::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXPellamC2XBT>("TVXPellamC2XBT", NSObjectHelper::kSDKLibrary,
                                                &TVXPellamC2X::describedClass())
            .factory([] { return std::make_shared<TVXPellamC2XBT>(); })
            .build();
    return table;
}

}  // namespace trovix
