/*
 * Looks a property name up in the object's class description and calls the getter or setter found
 * there; a write whose name is not found goes to an overridable hook.
 */
#include "Platform/Records/KeyValueObject.h"

namespace platform {

KeyValueObject::~KeyValueObject() = default;

Value KeyValueObject::valueForKey(const std::string& key) const {
    const ClassDescription::Property* p = classDescription().lookUpProperty(key);
    return p && p->get ? p->get(*this) : Value();
}

bool KeyValueObject::setValueForKey(const Value& value, const std::string& key) {
    const ClassDescription::Property* p = classDescription().lookUpProperty(key);
    if (!p) {
        setValueForUndefinedKey(value, key);
        return false;
    }
    // A property without a setter answers false here and never reaches the undefined-key hook.
    return p->set && p->set(*this, value);
}

void KeyValueObject::setValueForUndefinedKey(const Value&, const std::string&) {}

void KeyValueObject::setValuesForKeysWithDictionary(const Dictionary& values) {
    for (const auto& [key, value] : values) setValueForKey(value, key);
}

}  // namespace platform
