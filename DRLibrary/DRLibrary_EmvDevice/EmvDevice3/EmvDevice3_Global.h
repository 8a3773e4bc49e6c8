// EmvDevice3_Global: a stateless class of the driver with no operations
// beyond creation and release. Any thread.
#pragma once

namespace trovix {

class EmvDevice3_Global {};

}  // namespace trovix
