// What a class tells about itself at run time: its name, the library it is
// built into, its direct superclass and the properties it declares itself, in
// declaration order, each readable by name from an object of the class and,
// unless read-only, writable by name. The C++ stand-in for the property list
// a class has in a dynamic run time; objects that offer it derive from
// `DescribedObject` (and from `KeyValueObject` to be set by name).
//
// Each property also records the kind of value it holds (PropertyType), so a
// keyed coder can write and rebuild every codable property of a class and its
// ancestors. Descriptions are usually built with PropertyTable, which derives
// getter, setter and kind from the class's member functions; a subclass
// extends its superclass's table by naming it as its superclass.
//
// A class keeps one description for the life of the process, usually a
// function-local static reached through a static member of the class
// (`static const ClassDescription& describedClass()`). Read-only once made;
// any thread.
#pragma once

#include "Platform/Records/PropertyType.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DescribedObject;

class ClassDescription {
public:
    // Gives the description of a described class; used to name the declared
    // class of an object-typed property without depending on the order in
    // which static descriptions are made.
    using ClassAccessor = const ClassDescription& (*)();
    // Makes a new, plainly initialised object of the class.
    using Factory = std::function<std::shared_ptr<DescribedObject>()>;

    struct Property {
        using Getter = std::function<Value(const DescribedObject&)>;
        using Setter = std::function<bool(DescribedObject&, const Value&)>;

        Property() = default;
        Property(std::string propertyName, ClassAccessor declared, Getter getter, PropertyType propertyType = {},
                 Setter setter = {})
            : name(std::move(propertyName)),
              declaredClass(declared),
              get(std::move(getter)),
              type(std::move(propertyType)),
              set(std::move(setter)) {}

        std::string name;
        // The declared class of an object-typed property, when that class is
        // described; nullptr for numbers, flags, texts, lists, dictionaries and
        // other undescribed types.
        ClassAccessor declaredClass = nullptr;
        // Reads the property of an object of the class (or of a subclass);
        // null when the property holds nothing.
        Getter get;
        // The kind of value; for an object (or object list) property of an
        // undescribed class, `type.className` names that class.
        PropertyType type;
        // Writes the property; answers false, changing nothing, when the value
        // is of a kind the property cannot hold. Empty for a read-only property.
        Setter set;

        bool isReadOnly() const { return !set; }
        // The declared class's name: the described class's, else type.className.
        std::string declaredClassName() const;
    };

    // Throws std::logic_error when two of the class's own properties share a name.
    ClassDescription(std::string name, std::string library, const ClassDescription* superclass,
                     std::vector<Property> properties, Factory factory = {});
    ClassDescription(const ClassDescription&) = delete;
    ClassDescription& operator=(const ClassDescription&) = delete;

    const std::string& name() const { return name_; }
    // The library the class is built into: "Trovix", "Mobrel", "Kindra", or
    // the host app's own name.
    const std::string& library() const { return library_; }
    const ClassDescription* superclass() const { return superclass_; }
    // The properties this class declares itself (not its superclasses'), in
    // declaration order.
    const std::vector<Property>& properties() const { return properties_; }
    // One of the class's own properties by name; nullptr when it declares none.
    const Property* property(const std::string& name) const;
    // The property by name in this class or, failing that, the nearest
    // ancestor that declares it; nullptr when no class of the chain does.
    const Property* lookUpProperty(std::string_view name) const;
    // Every property of the chain once, the root's first, each class in
    // declaration order; a name a subclass declares again keeps the
    // ancestor's position and takes the subclass's entry.
    std::vector<const Property*> allProperties() const;

    // True when `other` is this class or one of its ancestors.
    bool isKindOf(const ClassDescription& other) const;

    // A new, plainly initialised object of this class; nullptr when the class
    // was described without a factory.
    std::shared_ptr<DescribedObject> makeInstance() const { return factory_ ? factory_() : nullptr; }

private:
    std::string name_;
    std::string library_;
    const ClassDescription* superclass_;
    std::vector<Property> properties_;
    Factory factory_;
};

}  // namespace platform
