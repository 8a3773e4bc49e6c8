// Base of objects whose properties can be read and written by name through
// their class's property table (ClassDescription): key-value setting of a
// record onto an object, the property dictionary of an object, and (for the
// keyed coder) the list of every property with its kind.
//
// Setting by name: a key that names a property of the object's class or of an
// ancestor goes to that property's setter; any other key goes to
// setValueForUndefinedKey, which ignores it unless a class says otherwise.
// Both hooks are virtual so that a class can skip or redirect keys.
//
// Not locked: an object is used on one thread at a time, as its class says.
#pragma once

#include "Platform/ClassDescription.h"
#include "Platform/Value.h"

#include <string>
#include <vector>

namespace platform {

class KeyValueObject : public Object {
public:
    ~KeyValueObject() override;

    // The table of the object's own (most derived) class.
    virtual const ClassDescription& classDescription() const = 0;
    const std::string& className() const { return classDescription().className(); }

    // The value of the property named `key`; null when the property has no
    // value or no property has that name.
    Value valueForKey(const std::string& key) const;

    // Sets the property named `key`. Answers whether a property took the
    // value: false for a read-only property, for a value of a kind the
    // property cannot hold, and for keys passed to setValueForUndefinedKey.
    virtual bool setValueForKey(const Value& value, const std::string& key);
    // Called for keys that name no property; the base ignores them.
    virtual void setValueForUndefinedKey(const Value& value, const std::string& key);
    // setValueForKey for every entry, in key order.
    void setValuesForKeysWithDictionary(const Dictionary& values);

    // The property dictionary: every property of the object's class, and of
    // its direct superclass when that belongs to the SDK, that has a value,
    // by property name (the superclass's first, so that the class's own value
    // wins for a name both declare; only the direct superclass is looked at).
    // A value that is itself an object of an SDK class with a table is not
    // stored but flattened: its own property dictionary is merged in at that
    // point. A property without a value leaves no entry, so applying the
    // dictionary to another object never clears anything there.
    Dictionary convertToDict() const;

    // The names of the properties the class itself declares, in declaration
    // order, and those of them that have a value.
    std::vector<std::string> getAllClassProperties() const;
    std::vector<std::string> getClassPropertiesWithValues() const;
};

}  // namespace platform
