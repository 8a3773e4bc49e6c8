/*
 * Describes the Tuskin reader class for access by name, adding no properties and leaning on the
 * base reader's table, whose getters are virtual and so answer with this class's name and swipe
 * default.
 */
#include "Trovix/Core/Reader/TVXTuskin.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXTuskin::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXTuskin>("TVXTuskin", NSObjectHelper::kSDKLibrary,
                                           &TrovixCardReader::describedClass())
            .factory([] { return std::make_shared<TVXTuskin>(); })
            .build();
    return table;
}

}  // namespace trovix
