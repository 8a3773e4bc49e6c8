/*
 * Holds only the endpoint interface's destructor, defined out of line as the default.
 */
#include "Trovix/Core/Endpoint/TVXEndpoint.h"

namespace trovix {

TVXEndpoint::~TVXEndpoint() = default;

}  // namespace trovix
