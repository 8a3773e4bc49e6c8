// One entry of a class's property table: the property's name, the kind of
// value it holds, and how to read and write it on an object of that class
// (or of any subclass). Values cross as platform::Value; a setter answers
// false, changing nothing, when the value is of a kind the property cannot
// hold. Built by PropertyTable and immutable afterwards; any thread may read
// the entry (the object it is used on has its own thread rules).
#pragma once

#include "Platform/PropertyType.h"
#include "Platform/Value.h"

#include <functional>
#include <string>

namespace platform {

class KeyValueObject;

struct PropertyDescriptor {
    using Getter = std::function<Value(const KeyValueObject&)>;
    using Setter = std::function<bool(KeyValueObject&, const Value&)>;

    std::string name;
    PropertyType type;
    Getter getter;
    Setter setter;  // empty for a read-only property

    bool isReadOnly() const { return !setter; }
};

}  // namespace platform
