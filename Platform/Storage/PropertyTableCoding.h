// The keyed coding of classes that describe themselves with a property table
// (ClassDescription): every codable property of the class and of all its
// ancestors is written under its own name, and reading sets each one back by
// name on a new object from the class's factory. A property is coded when its
// kind is codable (not "any value"), it can be written back (it has a
// setter), it holds a value, and the class does not leave it out by name.
// Nested objects are coded through the KeyedCoder in use.
//
// A value the property refuses when read back (a kind it cannot hold) leaves
// that property as the factory made it. Pure functions; any thread.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Storage/KeyedCoder.h"

#include <set>
#include <string>

namespace platform {

class PropertyTableCoding {
public:
    // The coding of objects whose most derived class is `describedClass`
    // (which must have a factory to be read back).
    static KeyedCoder::ClassCoding coding(const ClassDescription& describedClass,
                                          std::set<std::string> excludedProperties = {});
};

}  // namespace platform
