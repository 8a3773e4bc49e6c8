/*
 * Builds the property table that puts batchNumber on top of the properties described by the base
 * transaction.
 */
#include "StoreEdition/TVXEditionEmvTransaction.h"

#include "Platform/Records/PropertyTable.h"
#include "StoreEdition/StoreEditionClasses.h"

namespace storeedition {

const platform::ClassDescription& TVXEditionEmvTransaction::describedClass() {
    using E = TVXEditionEmvTransaction;
    // Built on the first call and kept, so the returned reference stays valid; the factory needs
    // the default constructor.
    static const platform::ClassDescription table =
        platform::PropertyTable<E>("TVXEditionEmvTransaction", StoreEditionClasses::kLibrary,
                                   &trovix::TVXEmvTransaction::describedClass())
            .property("batchNumber", &E::batchNumber, &E::setBatchNumber)
            .factory([] { return std::make_shared<E>(); })
            .build();
    return table;
}

}  // namespace storeedition
