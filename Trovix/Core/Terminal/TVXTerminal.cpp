/*
 * Defines the terminal interface's destructor out of line.
 */
#include "Trovix/Core/Terminal/TVXTerminal.h"

namespace trovix {

TVXTerminal::~TVXTerminal() = default;

}  // namespace trovix
