// The keyed coding of classes that describe themselves with a property table
// (ClassDescription): every codable property of the class and of all its
// ancestors is written under its own name, and reading sets each one back by
// name on a new object from the class's factory. A property is coded when its
// kind is codable (not "any value"), it can be written back (it has a
// setter), it holds a value, and the class does not leave it out by name.
// Nested objects are coded through the KeyedCoder in use.
//
// The coding takes objects whose dynamic C++ type is exactly the given type
// (a subclass without a coding of its own is refused, never written as this
// class). A property whose setter does more than store its value (applies a
// record, fills another field) can be given a restoring setter that only
// stores it, so that a restored object equals the stored one.
//
// A value the property refuses when read back (a kind it cannot hold) leaves
// that property as the factory made it. Pure functions; any thread.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Storage/KeyedCoder.h"

#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace platform {

class PropertyTableCoding {
public:
    struct Options {
        // Properties never coded, by name.
        std::set<std::string> excludedProperties;
        // Setters used in place of the property's own when reading back, by
        // property name.
        std::map<std::string, ClassDescription::Property::Setter> restoringSetters;
    };

    // The coding of objects of C++ type `type`, whose class description is
    // `describedClass` (which must have a factory to be read back).
    static KeyedCoder::ClassCoding coding(const ClassDescription& describedClass, std::type_index type,
                                          Options options = {});

    // The same for class T, described by T::describedClass().
    template <class T>
    static KeyedCoder::ClassCoding coding(Options options = {}) {
        return coding(T::describedClass(), std::type_index(typeid(T)), std::move(options));
    }
};

}  // namespace platform
