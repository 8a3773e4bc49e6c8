/*
 * Gives the abstract interface an out-of-line destructor, anchoring its vtable here.
 */
#include "Platform/Accessory/RfcommDeviceSource.h"

namespace platform {

RfcommDeviceSource::~RfcommDeviceSource() = default;

}  // namespace platform
