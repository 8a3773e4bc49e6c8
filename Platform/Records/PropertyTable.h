// Builder of a class's property table (ClassDescription): one call per
// property, in declaration order, naming the property and the member
// functions that read and write it. The kind of each property follows from
// the C++ type of its getter and setter (PropertyValueTraits below), so the
// table keeps, for every property, the type a keyed coder needs.
//
//   const platform::ClassDescription& TVXThing::describedClass() {
//       static const platform::ClassDescription table =
//           platform::PropertyTable<TVXThing>("TVXThing", "Trovix", &TVXBase::describedClass())
//               .property("name", &TVXThing::name, &TVXThing::setName)
//               .property("response", &TVXThing::response, &TVXThing::setResponse)
//               .property("amount", &TVXThing::amount, &TVXThing::setAmount, "TVXAmount")
//               .build();
//       return table;
//   }
//
// An object property of a described class (one with a static
// `describedClass()`) records that class as its declared class by itself; for
// other classes pass the class name. Getters and setters may be members of T
// or of any base of T; setters are called through the member pointer, so a
// virtual setter dispatches as usual.
// Build tables inside function-local statics (run once); they are read-only
// afterwards.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/DescribedObject.h"
#include "Platform/Records/KeyValueObject.h"
#include "Platform/Records/PropertyType.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// The description accessor of a described class X; nullptr for others.
template <class X, class = void>
struct DescribedClassOf {
    static constexpr ClassDescription::ClassAccessor accessor = nullptr;
};
template <class X>
struct DescribedClassOf<X, std::void_t<decltype(static_cast<ClassDescription::ClassAccessor>(&X::describedClass))>> {
    static constexpr ClassDescription::ClassAccessor accessor = &X::describedClass;
};

// How a field type crosses as a Value. `fromValue` gives nothing when the
// value cannot be held by the field (wrong kind, out of range); for fields
// that can be absent (optional, shared_ptr) a null value gives "absent".
template <class F, class = void>
struct PropertyValueTraits;

template <>
struct PropertyValueTraits<bool> {
    static PropertyType type(const std::string&) { return {PropertyKind::Bool}; }
    static Value toValue(bool v) { return Value(v); }
    static std::optional<bool> fromValue(const Value& v) {
        if (auto b = v.ifBool()) return *b;
        if (auto s = v.toSigned()) return *s != 0;
        if (auto u = v.toUnsigned()) return *u != 0;
        return std::nullopt;
    }
};

template <class F>
struct PropertyValueTraits<F, std::enable_if_t<std::is_integral_v<F> && std::is_signed_v<F>>> {
    static PropertyType type(const std::string&) { return {PropertyKind::Signed}; }
    static Value toValue(F v) { return Value(static_cast<long long>(v)); }
    static std::optional<F> fromValue(const Value& v) {
        auto s = v.toSigned();
        if (!s || *s < std::numeric_limits<F>::min() || *s > std::numeric_limits<F>::max()) return std::nullopt;
        return static_cast<F>(*s);
    }
};

template <class F>
struct PropertyValueTraits<F, std::enable_if_t<std::is_integral_v<F> && std::is_unsigned_v<F> &&
                                               !std::is_same_v<F, bool>>> {
    static PropertyType type(const std::string&) { return {PropertyKind::Unsigned}; }
    static Value toValue(F v) { return Value(static_cast<unsigned long long>(v)); }
    static std::optional<F> fromValue(const Value& v) {
        auto u = v.toUnsigned();
        if (!u || *u > std::numeric_limits<F>::max()) return std::nullopt;
        return static_cast<F>(*u);
    }
};

// Enumerations travel as their number.
template <class F>
struct PropertyValueTraits<F, std::enable_if_t<std::is_enum_v<F>>> {
    using Number = PropertyValueTraits<std::underlying_type_t<F>>;
    static PropertyType type(const std::string& cls) { return Number::type(cls); }
    static Value toValue(F v) { return Number::toValue(static_cast<std::underlying_type_t<F>>(v)); }
    static std::optional<F> fromValue(const Value& v) {
        auto n = Number::fromValue(v);
        if (!n) return std::nullopt;
        return static_cast<F>(*n);
    }
};

template <>
struct PropertyValueTraits<double> {
    static PropertyType type(const std::string&) { return {PropertyKind::Double}; }
    static Value toValue(double v) { return Value(v); }
    static std::optional<double> fromValue(const Value& v) { return v.toDouble(); }
};

// Plain kinds held by value: text, date, bytes, record, list.
template <class F, PropertyKind K>
struct PlainPropertyValueTraits {
    static PropertyType type(const std::string&) { return {K}; }
    static Value toValue(const F& v) { return Value(v); }
    static std::optional<F> fromValue(const Value& v) {
        const F* p = nullptr;
        if constexpr (K == PropertyKind::Text) p = v.ifText();
        else if constexpr (K == PropertyKind::Date) p = v.ifDate();
        else if constexpr (K == PropertyKind::Bytes) p = v.ifBytes();
        else if constexpr (K == PropertyKind::Dictionary) p = v.ifDictionary();
        else if constexpr (K == PropertyKind::Array) p = v.ifArray();
        if (!p) return std::nullopt;
        return *p;
    }
};
template <> struct PropertyValueTraits<std::string> : PlainPropertyValueTraits<std::string, PropertyKind::Text> {};
template <> struct PropertyValueTraits<Date> : PlainPropertyValueTraits<Date, PropertyKind::Date> {};
template <> struct PropertyValueTraits<Bytes> : PlainPropertyValueTraits<Bytes, PropertyKind::Bytes> {};
template <> struct PropertyValueTraits<Dictionary> : PlainPropertyValueTraits<Dictionary, PropertyKind::Dictionary> {};
template <> struct PropertyValueTraits<Array> : PlainPropertyValueTraits<Array, PropertyKind::Array> {};

// An optional plain kind: absent is null.
template <class F>
struct PropertyValueTraits<std::optional<F>> {
    using Inner = PropertyValueTraits<F>;
    static PropertyType type(const std::string& cls) { return Inner::type(cls); }
    static Value toValue(const std::optional<F>& v) { return v ? Inner::toValue(*v) : Value(); }
    static std::optional<std::optional<F>> fromValue(const Value& v) {
        if (v.isNull()) return std::optional<F>();
        auto inner = Inner::fromValue(v);
        if (!inner) return std::nullopt;
        return std::optional<F>(std::move(*inner));
    }
};

// A list of texts.
template <>
struct PropertyValueTraits<std::vector<std::string>> {
    static PropertyType type(const std::string&) { return {PropertyKind::Array}; }
    static Value toValue(const std::vector<std::string>& v) {
        Array a;
        for (const auto& s : v) a.emplace_back(s);
        return Value(std::move(a));
    }
    static std::optional<std::vector<std::string>> fromValue(const Value& v) {
        const Array* a = v.ifArray();
        if (!a) return std::nullopt;
        std::vector<std::string> out;
        for (const Value& e : *a) {
            const std::string* s = e.ifText();
            if (!s) return std::nullopt;
            out.push_back(*s);
        }
        return out;
    }
};

// A reference to an object of class X.
template <class X>
struct PropertyValueTraits<std::shared_ptr<X>, std::enable_if_t<std::is_base_of_v<Object, X>>> {
    static PropertyType type(const std::string& cls) { return {PropertyKind::Object, cls}; }
    static constexpr ClassDescription::ClassAccessor declaredClass = DescribedClassOf<X>::accessor;
    static Value toValue(const std::shared_ptr<X>& v) {
        return v ? Value(std::static_pointer_cast<Object>(std::const_pointer_cast<std::remove_const_t<X>>(v)))
                 : Value();
    }
    static std::optional<std::shared_ptr<X>> fromValue(const Value& v) {
        if (v.isNull()) return std::shared_ptr<X>();
        auto o = v.objectAs<X>();
        if (!o) return std::nullopt;
        return std::shared_ptr<X>(std::move(o));
    }
};

// A list of objects of class X.
template <class X>
struct PropertyValueTraits<std::vector<std::shared_ptr<X>>, std::enable_if_t<std::is_base_of_v<Object, X>>> {
    using Element = PropertyValueTraits<std::shared_ptr<X>>;
    static PropertyType type(const std::string& cls) { return {PropertyKind::Array, cls}; }
    static Value toValue(const std::vector<std::shared_ptr<X>>& v) {
        Array a;
        for (const auto& e : v) a.push_back(Element::toValue(e));
        return Value(std::move(a));
    }
    static std::optional<std::vector<std::shared_ptr<X>>> fromValue(const Value& v) {
        const Array* a = v.ifArray();
        if (!a) return std::nullopt;
        std::vector<std::shared_ptr<X>> out;
        for (const Value& e : *a) {
            auto o = e.objectAs<X>();
            if (!o) return std::nullopt;
            out.push_back(std::move(o));
        }
        return out;
    }
};

// Any value at all.
template <>
struct PropertyValueTraits<Value> {
    static PropertyType type(const std::string&) { return {PropertyKind::AnyObject}; }
    static Value toValue(const Value& v) { return v; }
    static std::optional<Value> fromValue(const Value& v) { return v; }
};

// The declared class a field type records (only object references have one).
template <class Traits, class = void>
struct DeclaredClassOfTraits {
    static constexpr ClassDescription::ClassAccessor accessor = nullptr;
};
template <class Traits>
struct DeclaredClassOfTraits<Traits, std::void_t<decltype(Traits::declaredClass)>> {
    static constexpr ClassDescription::ClassAccessor accessor = Traits::declaredClass;
};

template <class T>
class PropertyTable {
    static_assert(std::is_base_of_v<DescribedObject, T>, "property tables describe DescribedObject classes");

public:
    // `library`: the library the class is built into ("Trovix" for the SDK's own).
    PropertyTable(std::string className, std::string library, const ClassDescription* superclass)
        : className_(std::move(className)), library_(std::move(library)), superclass_(superclass) {}

    // A read-write property. `className` names the class of an object
    // property (or of the elements of an object list).
    template <class CG, class R, class CS, class A>
    PropertyTable& property(std::string name, R (CG::*getter)() const, void (CS::*setter)(A),
                            const std::string& className = {}) {
        static_assert(std::is_base_of_v<CG, T> && std::is_base_of_v<CS, T>,
                      "getter and setter must belong to the class or a base");
        using F = std::remove_cvref_t<R>;
        static_assert(std::is_same_v<F, std::remove_cvref_t<A>>, "getter and setter disagree on the type");
        using Traits = PropertyValueTraits<F>;
        ClassDescription::Property d;
        d.name = std::move(name);
        d.declaredClass = DeclaredClassOfTraits<Traits>::accessor;
        d.type = Traits::type(className);
        d.get = [getter](const DescribedObject& o) { return Traits::toValue((static_cast<const T&>(o).*getter)()); };
        d.set = [setter](DescribedObject& o, const Value& v) {
            auto field = Traits::fromValue(v);
            if (!field) return false;
            (static_cast<T&>(o).*setter)(std::move(*field));
            return true;
        };
        properties_.push_back(std::move(d));
        return *this;
    }

    // A property that can only be read by name.
    template <class C, class R>
    PropertyTable& readOnly(std::string name, R (C::*getter)() const, const std::string& className = {}) {
        static_assert(std::is_base_of_v<C, T>, "getter must belong to the class or a base");
        using Traits = PropertyValueTraits<std::remove_cvref_t<R>>;
        ClassDescription::Property d;
        d.name = std::move(name);
        d.declaredClass = DeclaredClassOfTraits<Traits>::accessor;
        d.type = Traits::type(className);
        d.get = [getter](const DescribedObject& o) { return Traits::toValue((static_cast<const T&>(o).*getter)()); };
        properties_.push_back(std::move(d));
        return *this;
    }

    // How a plain object of the class is made (for a coder that rebuilds one).
    PropertyTable& factory(std::function<std::shared_ptr<T>()> make) {
        factory_ = [make = std::move(make)]() -> std::shared_ptr<DescribedObject> { return make(); };
        return *this;
    }

    ClassDescription build() {
        return ClassDescription(std::move(className_), std::move(library_), superclass_, std::move(properties_),
                                std::move(factory_));
    }

private:
    std::string className_;
    std::string library_;
    const ClassDescription* superclass_;
    std::vector<ClassDescription::Property> properties_;
    ClassDescription::Factory factory_;
};

}  // namespace platform
