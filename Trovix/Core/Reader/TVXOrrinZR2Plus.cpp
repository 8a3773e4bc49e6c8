/*
 * Places TVXOrrinZR2Plus under TVXOrrinZR2 in the class descriptions. Asking for the parent inside
 * the initializer means that the parent's table is built before this one is finished.
 */
#include "Trovix/Core/Reader/TVXOrrinZR2Plus.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXOrrinZR2Plus::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXOrrinZR2Plus>("TVXOrrinZR2Plus", NSObjectHelper::kSDKLibrary,
                                                 &TVXOrrinZR2::describedClass())
            .factory([] { return std::make_shared<TVXOrrinZR2Plus>(); })
            .build();
    return table;
}

}  // namespace trovix
