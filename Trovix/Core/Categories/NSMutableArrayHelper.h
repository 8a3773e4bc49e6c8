// The list helper of the SDK: empties a list in place. Static members only;
// the caller owns the list and its thread.
#pragma once

#include "Platform/Records/Value.h"

namespace trovix {

class NSMutableArrayHelper {
public:
    static void clear(platform::Array& list) { list.clear(); }
};

}  // namespace trovix
