/*
 * Gives the reference transaction its class name, its factory and a link to the EMV table; it
 * lists no properties of its own, so the ones found by key are all inherited.
 */
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXReferenceTransaction::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXReferenceTransaction>("TVXReferenceTransaction", NSObjectHelper::kSDKLibrary,
                                                         &TVXEmvTransaction::describedClass())
            .factory([] { return std::make_shared<TVXReferenceTransaction>(); })
            .build();
    return table;
}

}  // namespace trovix
