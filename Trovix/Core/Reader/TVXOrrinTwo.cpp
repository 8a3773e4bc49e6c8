/*
 * Builds the class description of TVXOrrinTwo. Its parent is TVXOrrinOne, not TVXOrrin directly,
 * so the chain has one more step here.
 */
#include "Trovix/Core/Reader/TVXOrrinTwo.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXOrrinTwo::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXOrrinTwo>("TVXOrrinTwo", NSObjectHelper::kSDKLibrary, &TVXOrrinOne::describedClass())
            .factory([] { return std::make_shared<TVXOrrinTwo>(); })
            .build();
    return table;
}

}  // namespace trovix
