/*
 * Registers how a TVXOrrinZR2 is named and created. The parent is TVXOrrin, which makes it a
 * sibling of the TVXOrrinOne branch.
 */
#include "Trovix/Core/Reader/TVXOrrinZR2.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXOrrinZR2::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXOrrinZR2>("TVXOrrinZR2", NSObjectHelper::kSDKLibrary, &TVXOrrin::describedClass())
            .factory([] { return std::make_shared<TVXOrrinZR2>(); })
            .build();
    return table;
}

}  // namespace trovix
