/*
 * Reads and writes properties by name through the getters and setters in the class description,
 * and flattens an object graph into one dictionary. Flattening recurses into nested SDK objects
 * and carries the current path along to stop at cycles.
 */
#include "Platform/KeyValueObject.h"

#include <algorithm>

namespace platform {

KeyValueObject::~KeyValueObject() = default;

Value KeyValueObject::valueForKey(const std::string& key) const {
    const PropertyDescriptor* p = classDescription().propertyNamed(key);
    return p ? p->getter(*this) : Value();
}

bool KeyValueObject::setValueForKey(const Value& value, const std::string& key) {
    const PropertyDescriptor* p = classDescription().propertyNamed(key);
    if (!p) {
        setValueForUndefinedKey(value, key);
        return false;
    }
    // A property without a setter answers false and does not go through the undefined-key path.
    return p->setter && p->setter(*this, value);
}

void KeyValueObject::setValueForUndefinedKey(const Value&, const std::string&) {}

void KeyValueObject::setValuesForKeysWithDictionary(const Dictionary& values) {
    for (const auto& [key, value] : values) setValueForKey(value, key);
}

namespace {

// `path` holds the objects being flattened, so that an object graph with a
// cycle (a transaction and its workflow) is not followed round for ever: an
// object met again on its own path is stored as a value.
Dictionary propertyDictionary(const KeyValueObject& object, std::vector<const KeyValueObject*>& path);

void addPropertiesWithValues(const KeyValueObject& object, const ClassDescription& cls, Dictionary& out,
                             std::vector<const KeyValueObject*>& path) {
    for (const PropertyDescriptor& p : cls.ownProperties()) {
        Value v = p.getter(object);
        if (v.isNull()) continue;
        auto nested = v.objectAs<KeyValueObject>();
        // If A holds B and B holds A, the path is A, B when A turns up again, so A is stored under
        // its property name.
        if (nested && nested->classDescription().belongsToSdk() &&
            std::find(path.begin(), path.end(), nested.get()) == path.end()) {
            // The nested object's entries join this level directly; its own property name is not
            // used as a key.
            out.merge(propertyDictionary(*nested, path));
            continue;
        }
        out.set(p.name, std::move(v));
    }
}

Dictionary propertyDictionary(const KeyValueObject& object, std::vector<const KeyValueObject*>& path) {
    path.push_back(&object);
    const ClassDescription& cls = object.classDescription();
    Dictionary out;
    // Goes up one superclass only, and adds its properties before the class's own.
    if (const ClassDescription* super = cls.superclass(); super && super->belongsToSdk())
        addPropertiesWithValues(object, *super, out, path);
    addPropertiesWithValues(object, cls, out, path);
    // The path is a stack, not a list of everything visited, so an object reached through two
    // separate properties is flattened both times.
    path.pop_back();
    return out;
}

}  // namespace

Dictionary KeyValueObject::convertToDict() const {
    std::vector<const KeyValueObject*> path;
    return propertyDictionary(*this, path);
}

std::vector<std::string> KeyValueObject::getAllClassProperties() const {
    std::vector<std::string> names;
    for (const PropertyDescriptor& p : classDescription().ownProperties()) names.push_back(p.name);
    return names;
}

std::vector<std::string> KeyValueObject::getClassPropertiesWithValues() const {
    std::vector<std::string> names;
    // Covers the class's own properties, without inherited ones.
    for (const PropertyDescriptor& p : classDescription().ownProperties())
        if (!p.getter(*this).isNull()) names.push_back(p.name);
    return names;
}

}  // namespace platform
