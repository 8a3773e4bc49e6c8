/*
 * Gives the Orrin 1.0 record its class name, its factory and TVXOrrin as parent; the table is
 * built once, on the first call.
 */
#include "Trovix/Core/Reader/TVXOrrinOne.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXOrrinOne::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXOrrinOne>("TVXOrrinOne", NSObjectHelper::kSDKLibrary, &TVXOrrin::describedClass())
            .factory([] { return std::make_shared<TVXOrrinOne>(); })
            .build();
    return table;
}

}  // namespace trovix
