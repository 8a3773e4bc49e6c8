/*
 * Defines the virtual destructor of the property bags' base class out of line.
 */
#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

CorePropertyObject::~CorePropertyObject() = default;

}  // namespace trovix
