/*
 * Supplies the name, parent and factory of TVXPellamC2X. The parent is the family class TVXPellam,
 * not one of the numbered models.
 */
#include "Trovix/Core/Reader/TVXPellamC2X.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPellamC2X::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXPellamC2X>("TVXPellamC2X", NSObjectHelper::kSDKLibrary, &TVXPellam::describedClass())
            .factory([] { return std::make_shared<TVXPellamC2X>(); })
            .build();
    return table;
}

}  // namespace trovix
