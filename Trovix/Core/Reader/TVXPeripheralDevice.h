// The root of the SDK's records of a connected peripheral: the product code
// of its model, its firmware and its battery. TrovixCardReader derives from
// it.
//
// A plain record, used on the main thread; owned by whoever holds it.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/KeyValueObject.h"

#include <optional>
#include <string>

namespace trovix {

class TVXPeripheralDevice : public platform::KeyValueObject {
public:
    using Text = std::optional<std::string>;

    // YES from construction; nothing in the SDK clears it.
    bool supportsOTAFirmwareUpdate() const { return supportsOTAFirmwareUpdate_; }
    void setSupportsOTAFirmwareUpdate(bool v) { supportsOTAFirmwareUpdate_ = v; }
    // The product code of the reader model ("CHC10", "ZRC20", ...).
    const Text& productID() const { return productID_; }
    void setProductID(Text v) { productID_ = std::move(v); }
    const Text& firmwareVersion() const { return firmwareVersion_; }
    void setFirmwareVersion(Text v) { firmwareVersion_ = std::move(v); }
    // The battery voltage as the reader facade formats it.
    const Text& batteryLevel() const { return batteryLevel_; }
    void setBatteryLevel(Text v) { batteryLevel_ = std::move(v); }
    const Text& batteryPercentage() const { return batteryPercentage_; }
    void setBatteryPercentage(Text v) { batteryPercentage_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    bool supportsOTAFirmwareUpdate_ = true;
    Text productID_;
    Text firmwareVersion_;
    Text batteryLevel_;
    Text batteryPercentage_;
};

}  // namespace trovix
