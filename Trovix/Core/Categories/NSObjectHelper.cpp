/*
 * Flattens an object into a dictionary by walking the property list in its class description and
 * calling the getters. convertToDict works in two steps for each class level: it first collects
 * the properties that hold a value, then writes them into the result, calling itself for nested
 * SDK objects. The helpers that return names read the same lists and build no dictionary.
 */
#include "Trovix/Core/Categories/NSObjectHelper.h"

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/DescribedObject.h"
#include "Platform/Records/Value.h"

#include <memory>

namespace trovix {

namespace {

using platform::ClassDescription;
using platform::DescribedObject;
using platform::Dictionary;
using platform::Value;

// The property is a pointer into the class description's own list, so the description must outlive
// this record; the value is held here.
struct TakenProperty {
    const ClassDescription::Property* property;
    Value value;
};

// The properties of one class that hold a value on the object.
std::vector<TakenProperty> determineElementsWithValuesFromObject(const DescribedObject& object,
                                                                 const ClassDescription& describedClass) {
    std::vector<TakenProperty> taken;
    for (const auto& property : describedClass.properties()) {
        // A property without a getter can't be read and is passed over like one without a value.
        if (!property.get) continue;
        Value value = property.get(object);
        if (!value.isNull()) taken.push_back({&property, std::move(value)});
    }
    return taken;
}

// Adds the taken properties to the dictionary: nested SDK objects flattened,
// everything else under the property's name.
void addElementsWithValues(Dictionary& result, const std::vector<TakenProperty>& taken) {
    for (const auto& element : taken) {
        const ClassDescription* declared =
            element.property->declaredClass ? &element.property->declaredClass() : nullptr;
        // The declared class decides, not the class of the value found. A property with no
        // declared class gives null here and is stored as it is.
        if (NSObjectHelper::isUserDefinedClass(declared)) {
            if (auto nested = element.value.objectAs<DescribedObject>()) {
                // The nested object's entries replace the property itself: a "card" holding
                // "number" adds "number" and no "card". Since each nested object is converted in
                // full, the objects must not lead back to one another.
                result.merge(NSObjectHelper::convertToDict(*nested));
                continue;
            }
        }
        result.set(element.property->name, element.value);
    }
}

}  // namespace

Dictionary NSObjectHelper::convertToDict(const DescribedObject& object) {
    const ClassDescription& ownClass = object.classDescription();
    const ClassDescription* superclass = ownClass.superclass();
    // True only when there is a superclass, so it can be dereferenced below without another check.
    const bool withSuperclass = isUserDefinedClass(superclass);

    Dictionary result;
    // The superclass first, so that the class's own value wins for a shared name.
    if (withSuperclass) addElementsWithValues(result, determineElementsWithValuesFromObject(object, *superclass));
    addElementsWithValues(result, determineElementsWithValuesFromObject(object, ownClass));
    return result;
}

std::vector<std::string> NSObjectHelper::getAllClassProperties(const DescribedObject& object) {
    std::vector<std::string> names;
    for (const auto& property : object.classDescription().properties()) names.push_back(property.name);
    return names;
}

std::vector<std::string> NSObjectHelper::getClassPropertiesWithValues(const DescribedObject& object) {
    std::vector<std::string> names;
    for (const auto& taken : determineElementsWithValuesFromObject(object, object.classDescription())) {
        names.push_back(taken.property->name);
    }
    return names;
}

bool NSObjectHelper::isUserDefinedClass(const ClassDescription* describedClass) {
    // Null answers false, which lets callers pass a missing superclass or declared class straight
    // in.
    return describedClass && describedClass->library() == kSDKLibrary;
}

}  // namespace trovix
