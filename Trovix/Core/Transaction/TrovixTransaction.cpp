/*
 * Anchors the interface's virtual destructor out of line, in one translation unit.
 */
#include "Trovix/Core/Transaction/TrovixTransaction.h"

namespace trovix {

TrovixTransaction::~TrovixTransaction() = default;

}  // namespace trovix
