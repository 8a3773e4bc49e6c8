// Base of the gateway SDK's model objects (requests, responses, settings,
// the terminal record, the signature): property bags whose properties are
// atomic. Every accessor reads or writes its field under the object's own
// lock, so a request filled on the caller's thread and read on the gateway
// worker never shows a half-written value. Each class declares its own
// properties, in order, in its class description (read by name through
// KeyValueObject); absent values are null there, apart from 0 and "".
//
// Owned through shared_ptr by whoever built it; any thread, one property at
// a time (a sequence of reads is not a snapshot).
#pragma once

#include "Platform/Records/KeyValueObject.h"
#include "Platform/Records/PropertyTable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovix {

class CorePropertyObject : public platform::KeyValueObject {
public:
    // Values that may be absent: a text, a number object (binary double in
    // major units for amounts, percent for rates), an integer number object,
    // a number object holding a boolean.
    using Text = std::optional<std::string>;
    using Number = std::optional<double>;
    using IntegerNumber = std::optional<std::int64_t>;
    using BooleanNumber = std::optional<bool>;
    // A list handed over by reference: the setter keeps the caller's list.
    template <class T>
    using SharedList = std::shared_ptr<std::vector<std::shared_ptr<T>>>;

    CorePropertyObject() = default;
    CorePropertyObject(const CorePropertyObject&) = delete;
    CorePropertyObject& operator=(const CorePropertyObject&) = delete;
    ~CorePropertyObject() override;

protected:
    template <class F>
    F readGuarded(const F& field) const {
        std::lock_guard lock(propertyLock_);
        return field;
    }
    // The old value is released after the lock, so a destructor that runs
    // then cannot come back into this object while it is locked.
    template <class F>
    void writeGuarded(F& field, F value) {
        {
            std::lock_guard lock(propertyLock_);
            std::swap(field, value);
        }
    }
    // One export dictionary per entry of a list, in order (null entries are
    // skipped); an unset or empty list gives an empty list.
    template <class List, class EntryExport>
    static platform::Array exportEntries(const List& list, EntryExport entryOf) {
        platform::Array entries;
        for (const auto& entry : list) {
            if (entry) entries.emplace_back(entryOf(*entry));
        }
        return entries;
    }
    // For operations that read or change several fields at once.
    std::mutex& propertyLock() const { return propertyLock_; }

private:
    mutable std::mutex propertyLock_;
};

}  // namespace trovix

// Getter `name()` and setter `setter(v)` of the field `name_`, both under the
// object's lock; used inside the public part of a CorePropertyObject class.
#define CORE_PROPERTY(Type, name, setter)                                 \
    Type name() const { return readGuarded(name##_); }                    \
    void setter(Type value) { writeGuarded(name##_, std::move(value)); }

namespace platform {

// Single-precision coordinates of a signature cross as doubles.
template <>
struct PropertyValueTraits<float> {
    static PropertyType type(const std::string&) { return {PropertyKind::Double}; }
    static Value toValue(float v) { return Value(static_cast<double>(v)); }
    static std::optional<float> fromValue(const Value& v) {
        auto d = v.toDouble();
        if (!d) return std::nullopt;
        return static_cast<float>(*d);
    }
};

template <>
struct PropertyValueTraits<std::vector<float>> {
    static PropertyType type(const std::string&) { return {PropertyKind::Array}; }
    static Value toValue(const std::vector<float>& v) {
        Array a;
        for (float f : v) a.emplace_back(static_cast<double>(f));
        return Value(std::move(a));
    }
    static std::optional<std::vector<float>> fromValue(const Value& v) {
        const Array* a = v.ifArray();
        if (!a) return std::nullopt;
        std::vector<float> out;
        for (const Value& e : *a) {
            auto d = e.toDouble();
            if (!d) return std::nullopt;
            out.push_back(static_cast<float>(*d));
        }
        return out;
    }
};

// A shared list of objects: null when the list is unset; set by name, it
// becomes a new list.
template <class X>
struct PropertyValueTraits<std::shared_ptr<std::vector<std::shared_ptr<X>>>,
                           std::enable_if_t<std::is_base_of_v<Object, X>>> {
    using Elements = PropertyValueTraits<std::vector<std::shared_ptr<X>>>;
    static PropertyType type(const std::string& cls) { return Elements::type(cls); }
    static Value toValue(const std::shared_ptr<std::vector<std::shared_ptr<X>>>& v) {
        return v ? Elements::toValue(*v) : Value();
    }
    static std::optional<std::shared_ptr<std::vector<std::shared_ptr<X>>>> fromValue(const Value& v) {
        if (v.isNull()) return std::shared_ptr<std::vector<std::shared_ptr<X>>>();
        auto list = Elements::fromValue(v);
        if (!list) return std::nullopt;
        return std::make_shared<std::vector<std::shared_ptr<X>>>(std::move(*list));
    }
};

}  // namespace platform
