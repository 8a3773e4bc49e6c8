/*
 * Defines the audio link interface's destructor, its only non-pure virtual function.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AudioLink.h"

namespace trovix {

CH3_AudioLink::~CH3_AudioLink() = default;

}  // namespace trovix
