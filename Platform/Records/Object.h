// The common base of the classes a Value can refer to (see Value.h), and the
// shared reference a Value holds. Headers that only derive from Object or
// name ObjectRef include this instead of the whole record type.
#pragma once

#include <memory>

namespace platform {

class Object {
public:
    virtual ~Object();
};
using ObjectRef = std::shared_ptr<Object>;

}  // namespace platform
