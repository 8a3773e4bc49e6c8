/*
 * Defines the interface's virtual destructor, kept out of the header.
 */
#include "Trovix/Core/Reader/TVXReaderRun.h"

namespace trovix {

TVXReaderRun::~TVXReaderRun() = default;

}  // namespace trovix
