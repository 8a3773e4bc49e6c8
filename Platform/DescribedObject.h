// Base of objects that can say which class they are, so that their
// properties can be listed and read by name (see ClassDescription). Owned
// like any other object; the description is that of the most derived class.
#pragma once

#include "Platform/ClassDescription.h"
#include "Platform/Value.h"

namespace platform {

class DescribedObject : public Object {
public:
    virtual const ClassDescription& classDescription() const = 0;
};

}  // namespace platform
