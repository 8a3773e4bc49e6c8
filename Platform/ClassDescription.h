// What a class tells about itself at run time: its name, the library it is
// built into, its direct superclass and the properties it declares itself, in
// declaration order, each readable by name from an object of the class. The
// C++ stand-in for the property list a class has in a dynamic run time;
// objects that offer it derive from `DescribedObject`.
//
// A class keeps one description for the life of the process, usually a
// function-local static reached through a static member of the class
// (`static const ClassDescription& describedClass()`). Read-only once made;
// any thread.
#pragma once

#include "Platform/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class DescribedObject;

class ClassDescription {
public:
    // Gives the description of a described class; used to name the declared
    // class of an object-typed property without depending on the order in
    // which static descriptions are made.
    using ClassAccessor = const ClassDescription& (*)();

    struct Property {
        std::string name;
        // The declared class of an object-typed property, when that class is
        // described; nullptr for numbers, flags, texts, lists, dictionaries and
        // other undescribed types.
        ClassAccessor declaredClass = nullptr;
        // Reads the property of an object of the class (or of a subclass);
        // null when the property holds nothing.
        std::function<Value(const DescribedObject&)> get;
    };

    ClassDescription(std::string name, std::string library, const ClassDescription* superclass,
                     std::vector<Property> properties);

    const std::string& name() const { return name_; }
    // The library the class is built into: "Trovix", "Mobrel", "Kindra", or
    // the host app's own name.
    const std::string& library() const { return library_; }
    const ClassDescription* superclass() const { return superclass_; }
    // The properties this class declares itself (not its superclasses'), in
    // declaration order.
    const std::vector<Property>& properties() const { return properties_; }
    const Property* property(const std::string& name) const;

private:
    std::string name_;
    std::string library_;
    const ClassDescription* superclass_;
    std::vector<Property> properties_;
};

}  // namespace platform
