/*
 * Builds the description of TVXPellamTwo on first use and keeps it in a static. It descends from
 * TVXPellamOne, so TVXPellam is two steps up.
 */
#include "Trovix/Core/Reader/TVXPellamTwo.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPellamTwo::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXPellamTwo>("TVXPellamTwo", NSObjectHelper::kSDKLibrary,
                                              &TVXPellamOne::describedClass())
            .factory([] { return std::make_shared<TVXPellamTwo>(); })
            .build();
    return table;
}

}  // namespace trovix
