/*
 * Defines the accessory link interface's destructor, its only non-pure virtual function.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AccessoryLink.h"

namespace trovix {

CH3_AccessoryLink::~CH3_AccessoryLink() = default;

}  // namespace trovix
