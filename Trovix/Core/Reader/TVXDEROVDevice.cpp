/*
 * Registers the DEROV reader record with the property system and makes its transaction workflow.
 */
#include "Trovix/Core/Reader/TVXDEROVDevice.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

namespace trovix {

std::shared_ptr<TVXTransactionWorkflow> TVXDEROVDevice::transactionWorkflow(std::shared_ptr<TVXTransaction> transaction) {
    return std::make_shared<TVXDEROVTransactionWorkflow>(std::move(transaction));
}

const platform::ClassDescription& TVXDEROVDevice::describedClass() {
    using D = TVXDEROVDevice;
    // Passing the parent's accessor ties this description to TrovixCardReader's, so just
    // deviceInfo is added here. The factory makes a blank record; filling it is withDeviceInfo's
    // job.
    static const platform::ClassDescription table =
        platform::PropertyTable<D>("TVXDEROVDevice", NSObjectHelper::kSDKLibrary, &TrovixCardReader::describedClass())
            .property("deviceInfo", &D::deviceInfo, &D::setDeviceInfo)
            .factory([] { return std::make_shared<D>(); })
            .build();
    return table;
}

}  // namespace trovix
