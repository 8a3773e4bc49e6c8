#include "Trovix/Core/Reader/TrovixCardReader.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TrovixCardReader::describedClass() {
    using R = TrovixCardReader;
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TrovixCardReader", NSObjectHelper::kSDKLibrary, nullptr)
            .property("connectionStatus", &R::connectionStatus, &R::setConnectionStatus)
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace trovix
