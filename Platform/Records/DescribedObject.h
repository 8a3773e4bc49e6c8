// Base of objects that can say which class they are, so that their
// properties can be listed and read by name (see ClassDescription). Owned
// like any other object; the description is that of the most derived class.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/Value.h"

namespace platform {

class DescribedObject : public Object {
public:
    virtual const ClassDescription& classDescription() const = 0;
};

}  // namespace platform
