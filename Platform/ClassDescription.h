// The property table of one class: its name, its superclass's table, where
// the class comes from, and the properties the class itself declares, in
// declaration order. Subclasses extend a table by naming it as their
// superclass; a look-up by name searches the class, then its ancestors, so a
// property a subclass declares again replaces the ancestor's entry.
//
// Each table is built once (PropertyTable, usually inside a function-local
// static) and never changed; any thread may read it.
#pragma once

#include "Platform/PropertyDescriptor.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class KeyValueObject;

// Whether a class belongs to the SDK library itself (its own classes) or to
// someone else (a host app, another library deriving from SDK classes). The
// property dictionary (KeyValueObject::convertToDict) looks into superclasses
// and nested values of SDK classes only.
enum class ClassOrigin { Sdk, Other };

class ClassDescription {
public:
    using Factory = std::function<std::shared_ptr<KeyValueObject>()>;

    // Throws std::logic_error when two own properties share a name.
    ClassDescription(std::string className, const ClassDescription* superclass, ClassOrigin origin,
                     std::vector<PropertyDescriptor> ownProperties, Factory factory = {});
    ClassDescription(const ClassDescription&) = delete;
    ClassDescription& operator=(const ClassDescription&) = delete;

    const std::string& className() const { return className_; }
    const ClassDescription* superclass() const { return superclass_; }
    ClassOrigin origin() const { return origin_; }
    bool belongsToSdk() const { return origin_ == ClassOrigin::Sdk; }

    // The properties this class declares itself, in declaration order.
    const std::vector<PropertyDescriptor>& ownProperties() const { return own_; }
    // The entry for `name` in this class or the nearest ancestor; nullptr
    // when no class of the chain has it.
    const PropertyDescriptor* propertyNamed(std::string_view name) const;
    // Every property of the chain once, the root's first, each class in
    // declaration order; a name a subclass declares again keeps the
    // ancestor's position and takes the subclass's entry.
    std::vector<const PropertyDescriptor*> allProperties() const;

    // True when `other` is this class or one of its ancestors.
    bool isKindOf(const ClassDescription& other) const;

    // A new, plainly initialised object of this class; nullptr when the class
    // was described without a factory.
    std::shared_ptr<KeyValueObject> makeInstance() const { return factory_ ? factory_() : nullptr; }

private:
    std::string className_;
    const ClassDescription* superclass_;
    ClassOrigin origin_;
    std::vector<PropertyDescriptor> own_;
    std::unordered_map<std::string, std::size_t> index_;
    Factory factory_;
};

}  // namespace platform
