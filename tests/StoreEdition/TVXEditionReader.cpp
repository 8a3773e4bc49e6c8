/*
 * Builds the property table that puts firmwareVersion on top of the properties described by the
 * base reader.
 */
#include "StoreEdition/TVXEditionReader.h"

#include "Platform/Records/PropertyTable.h"
#include "StoreEdition/StoreEditionClasses.h"

namespace storeedition {

const platform::ClassDescription& TVXEditionReader::describedClass() {
    using R = TVXEditionReader;
    // A function static is initialised once even when threads race, so callers share one table and
    // one address.
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TVXEditionReader", StoreEditionClasses::kLibrary,
                                   &trovix::TVXOrrin::describedClass())
            .property("firmwareVersion", &R::firmwareVersion, &R::setFirmwareVersion)
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace storeedition
