// What kind of value a named property holds, as the property tables record it
// (see PropertyTable.h). Besides reading and writing a property by name, the
// kind tells a keyed coder how to write and rebuild the value: every kind is
// codable except AnyObject, whose declared type names no class.
//
// A plain value; any thread.
#pragma once

#include <string>
#include <utility>

namespace platform {

enum class PropertyKind {
    Bool,        // flag
    Signed,      // signed integer (64-bit)
    Unsigned,    // unsigned integer (64-bit), enumerations included
    Double,      // floating point
    Text,        // text; absent (nil) and empty are told apart
    Date,        // point in time
    Bytes,       // raw data
    Object,      // reference to an object of the class named in `className`
    Array,       // list; `className` names the element class ("" when elements are plain values)
    Dictionary,  // string-keyed record
    AnyObject,   // any value at all (declared without a class); not codable
};

const char* propertyKindName(PropertyKind kind);

struct PropertyType {
    PropertyKind kind = PropertyKind::AnyObject;
    std::string className;

    PropertyType() = default;
    PropertyType(PropertyKind k, std::string cls = {}) : kind(k), className(std::move(cls)) {}

    // Whether an automatic keyed coder writes this property.
    bool isCodable() const { return kind != PropertyKind::AnyObject; }
    bool operator==(const PropertyType&) const = default;
};

}  // namespace platform
