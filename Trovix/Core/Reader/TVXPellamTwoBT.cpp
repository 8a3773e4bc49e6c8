/*
 * Describes TVXPellamTwoBT, the end of the chain from TVXPellam through TVXPellamOne and
 * TVXPellamTwo. The parent passed here must match the C++ base class.
 */
#include "Trovix/Core/Reader/TVXPellamTwoBT.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPellamTwoBT::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXPellamTwoBT>("TVXPellamTwoBT", NSObjectHelper::kSDKLibrary,
                                                &TVXPellamTwo::describedClass())
            .factory([] { return std::make_shared<TVXPellamTwoBT>(); })
            .build();
    return table;
}

}  // namespace trovix
