// EmvDevice3_Configuration: empty integrated-version records.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Configuration.h"

namespace trovix {

// Returned by value, so a caller may add its own entries without changing what the next caller
// gets.
platform::Dictionary EmvDevice3_Configuration::getIntegratedApiVersion() { return {}; }
platform::Dictionary EmvDevice3_Configuration::getIntegratedApiBuildNumber() { return {}; }

}  // namespace trovix
