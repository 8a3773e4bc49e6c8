/*
 * Holds the out-of-line virtual destructor of the abstract writing stream.
 */
#include "Platform/Accessory/OutputStream.h"

namespace platform {

OutputStream::~OutputStream() = default;

}  // namespace platform
