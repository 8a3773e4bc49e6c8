/*
 * Compares coded objects by content through two functions that call each other: one walks an
 * object's properties, the other a value, going back to the first for a nested object. Neither
 * tracks what it has visited, so the trees must not contain themselves.
 */
#include "Platform/Storage/CodedObject.h"

namespace platform {

bool CodedObject::sameContentAs(const CodedObject& other) const {
    if (className_ != other.className_ || properties_.size() != other.properties_.size()) return false;
    // Equal sizes let both iterators end together, and ascending key order puts equal keys at the
    // same step.
    auto a = properties_.begin();
    auto b = other.properties_.begin();
    for (; a != properties_.end(); ++a, ++b) {
        if (a->first != b->first || !sameContent(a->second, b->second)) return false;
    }
    return true;
}

bool CodedObject::sameContent(const Value& a, const Value& b) {
    // Kinds must match before values do: a signed 1 and an unsigned 1 differ. This also makes the
    // unchecked dereferences of b below valid.
    if (a.type() != b.type()) return false;
    if (auto array = a.ifArray()) {
        const Array& other = *b.ifArray();
        if (array->size() != other.size()) return false;
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!sameContent((*array)[i], other[i])) return false;
        }
        return true;
    }
    if (auto dictionary = a.ifDictionary()) {
        const Dictionary& other = *b.ifDictionary();
        if (dictionary->size() != other.size()) return false;
        auto x = dictionary->begin();
        auto y = other.begin();
        for (; x != dictionary->end(); ++x, ++y) {
            if (x->first != y->first || !sameContent(x->second, y->second)) return false;
        }
        return true;
    }
    if (a.type() == ValueType::Object) {
        auto x = a.objectAs<CodedObject>();
        auto y = b.objectAs<CodedObject>();
        if (x && y) return x->sameContentAs(*y);
    }
    // Scalars end here, as do objects when either side is not a CodedObject.
    return a == b;
}

}  // namespace platform
