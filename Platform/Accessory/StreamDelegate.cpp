/*
 * Keeps the delegate interface's virtual destructor out of line, anchoring its vtable here.
 */
#include "Platform/Accessory/StreamDelegate.h"

namespace platform {

StreamDelegate::~StreamDelegate() = default;

}  // namespace platform
