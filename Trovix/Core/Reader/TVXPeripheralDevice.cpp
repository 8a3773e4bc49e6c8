/*
 * Describes the root peripheral record, tying five property names to their getters and setters.
 * The null parent ends the chain of descriptions here.
 */
#include "Trovix/Core/Reader/TVXPeripheralDevice.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& TVXPeripheralDevice::describedClass() {
    using D = TVXPeripheralDevice;
    // Readers are coded by this table in the local store, so a renamed property string would no
    // longer match the name in stored data.
    static const platform::ClassDescription table =
        platform::PropertyTable<D>("TVXPeripheralDevice", NSObjectHelper::kSDKLibrary, nullptr)
            .property("supportsOTAFirmwareUpdate", &D::supportsOTAFirmwareUpdate, &D::setSupportsOTAFirmwareUpdate)
            .property("productID", &D::productID, &D::setProductID)
            .property("firmwareVersion", &D::firmwareVersion, &D::setFirmwareVersion)
            .property("batteryLevel", &D::batteryLevel, &D::setBatteryLevel)
            .property("batteryPercentage", &D::batteryPercentage, &D::setBatteryPercentage)
            .factory([] { return std::make_shared<D>(); })
            .build();
    return table;
}

}  // namespace trovix
