/*
 * Holds the out-of-line virtual destructor of the abstract reading stream.
 */
#include "Platform/Accessory/InputStream.h"

namespace platform {

InputStream::~InputStream() = default;

}  // namespace platform
