/*
 * Gives the delegate interface's virtual destructor its one out-of-line definition.
 */
#include "Platform/Accessory/AccessoryDelegate.h"

namespace platform {

AccessoryDelegate::~AccessoryDelegate() = default;

}  // namespace platform
