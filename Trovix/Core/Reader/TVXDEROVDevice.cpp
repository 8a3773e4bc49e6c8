#include "Trovix/Core/Reader/TVXDEROVDevice.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXDEROVDevice::describedClass() {
    static const platform::ClassDescription table =
        platform::PropertyTable<TVXDEROVDevice>("TVXDEROVDevice", NSObjectHelper::kSDKLibrary, &TrovixCardReader::describedClass())
            .factory([] { return std::make_shared<TVXDEROVDevice>(); })
            .build();
    return table;
}

}  // namespace trovix
