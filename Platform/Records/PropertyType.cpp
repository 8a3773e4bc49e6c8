/*
 * Maps each property kind to a fixed name; the strings are literals, so callers may keep the
 * pointer and must not free it.
 */
#include "Platform/Records/PropertyType.h"

namespace platform {

const char* propertyKindName(PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Bool: return "Bool";
        case PropertyKind::Signed: return "Signed";
        case PropertyKind::Unsigned: return "Unsigned";
        case PropertyKind::Double: return "Double";
        case PropertyKind::Text: return "Text";
        case PropertyKind::Date: return "Date";
        case PropertyKind::Bytes: return "Bytes";
        case PropertyKind::Object: return "Object";
        case PropertyKind::Array: return "Array";
        case PropertyKind::Dictionary: return "Dictionary";
        case PropertyKind::AnyObject: return "AnyObject";
    }
    // Reached only by a number cast to PropertyKind that matches no enumerator, so the result is
    // never null.
    return "?";
}

}  // namespace platform
