// One posted notification: its name, the object that posted it (may be
// empty) and its user info. Value type; any thread.
#pragma once

#include "Platform/Records/Value.h"

#include <string>

namespace platform {

struct Notification {
    std::string name;
    ObjectRef object;
    Dictionary userInfo;
};

}  // namespace platform
