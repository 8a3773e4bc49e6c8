// Base of described objects whose properties can also be written by name
// through their class's description: key-value setting of a record onto an
// object (a gateway answer onto a transaction, a reader's card-data record
// onto a swipe transaction).
//
// A key that names a property of the object's class or of an ancestor goes to
// that property's setter; any other key goes to setValueForUndefinedKey,
// which ignores it unless a class says otherwise. Both hooks are virtual so
// that a class can skip or redirect keys. (The property dictionary of an
// object, the reverse way, is NSObjectHelper::convertToDict in the SDK.)
//
// Not locked: an object is used on one thread at a time, as its class says.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/DescribedObject.h"
#include "Platform/Records/Value.h"

#include <string>

namespace platform {

class KeyValueObject : public DescribedObject {
public:
    ~KeyValueObject() override;

    const std::string& className() const { return classDescription().name(); }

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
};

}  // namespace platform
