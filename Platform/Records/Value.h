// The one record type that travels between layers: a Value is null, a
// boolean, a signed or unsigned integer, a double, text, bytes, a date, an
// array, a dictionary or a reference to an object, and those kinds are kept
// apart. A Dictionary maps text keys to Values and offers typed look-ups that
// tell "absent" and "wrong type" from a value, so callers never mistake a
// missing key for a default.
//
// Values and dictionaries are plain value types (copies are deep, except that
// object references share their object). Not internally locked: a record is
// owned by whoever holds it, like any other value.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// Base of every object that can ride in a record by reference.
class Value;
class Dictionary;
using Array = std::vector<Value>;

enum class ValueType { Null, Bool, Signed, Unsigned, Double, Text, Bytes, Date, Array, Dictionary, Object };
const char* valueTypeName(ValueType type);

enum class LookupStatus { Found, Absent, WrongType };

// The answer of a typed look-up.
template <class T>
class Lookup {
public:
    static Lookup found(T v) { return Lookup(LookupStatus::Found, std::move(v)); }
    static Lookup absent() { return Lookup(LookupStatus::Absent, std::nullopt); }
    static Lookup wrongType() { return Lookup(LookupStatus::WrongType, std::nullopt); }

    LookupStatus status() const { return status_; }
    bool isFound() const { return status_ == LookupStatus::Found; }
    bool isAbsent() const { return status_ == LookupStatus::Absent; }
    bool isWrongType() const { return status_ == LookupStatus::WrongType; }
    explicit operator bool() const { return isFound(); }

    // Throws std::logic_error when nothing was found.
    const T& value() const {
        if (!value_) throw std::logic_error("Lookup::value on a look-up that found nothing");
        return *value_;
    }
    T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    // On a temporary look-up the found value is moved out, not copied.
    T valueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }
    const std::optional<T>& optional() const { return value_; }

private:
    Lookup(LookupStatus s, std::optional<T> v) : status_(s), value_(std::move(v)) {}
    LookupStatus status_;
    std::optional<T> value_;
};

class Value {
public:
    struct Null {};

    Value();  // null
    Value(std::nullptr_t);
    Value(bool b);
    Value(int v);
    Value(long v);
    Value(long long v);
    Value(unsigned v);
    Value(unsigned long v);
    Value(unsigned long long v);
    Value(double d);
    Value(const char* text);
    Value(std::string text);
    Value(std::string_view text);
    Value(Bytes bytes);
    Value(Date date);
    Value(Array array);
    Value(Dictionary dictionary);
    Value(ObjectRef object);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> object) : Value(std::static_pointer_cast<Object>(std::move(object))) {}

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    ValueType type() const;
    bool isNull() const { return type() == ValueType::Null; }

    // Strict accessors: nullptr unless the value is of that kind.
    const bool* ifBool() const;
    const std::int64_t* ifSigned() const;
    const std::uint64_t* ifUnsigned() const;
    const double* ifDouble() const;
    const std::string* ifText() const;
    const Bytes* ifBytes() const;
    const Date* ifDate() const;
    const Array* ifArray() const;
    Array* ifArray();
    const Dictionary* ifDictionary() const;
    Dictionary* ifDictionary();
    const ObjectRef* ifObject() const;

    // Lossless conversions among the numeric kinds; empty when the value is
    // not a number or does not fit.
    std::optional<std::int64_t> toSigned() const;
    std::optional<std::uint64_t> toUnsigned() const;
    std::optional<double> toDouble() const;  // any numeric kind

    template <class T>
    std::shared_ptr<T> objectAs() const {
        const ObjectRef* o = ifObject();
        return o ? std::dynamic_pointer_cast<T>(*o) : nullptr;
    }

    bool operator==(const Value& other) const;

private:
    template <class T>
    struct Box {
        std::unique_ptr<T> p;
    };
    using Storage = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Bytes, Date,
                                 Box<Array>, Box<Dictionary>, ObjectRef>;
    Storage storage_;
};

class Dictionary {
public:
    // Ordered by key; the comparator is transparent so that a look-up by
    // literal or view needs no temporary key.
    using Map = std::map<std::string, Value, std::less<>>;
    using const_iterator = Map::const_iterator;

    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<const std::string, Value>> entries) : map_(entries) {}

    bool contains(std::string_view key) const { return map_.find(key) != map_.end(); }
    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    // Inserts or overwrites in place; the key is copied only when it is new.
    void set(const std::string& key, Value value) { map_.insert_or_assign(key, std::move(value)); }
    void set(std::string&& key, Value value) { map_.insert_or_assign(std::move(key), std::move(value)); }
    // Sets the key only when `value` holds something; otherwise removes it.
    template <class T>
    void setIfPresent(const std::string& key, const std::optional<T>& value) {
        if (value) set(key, Value(*value)); else remove(key);
    }
    void remove(std::string_view key) {
        auto it = map_.find(key);
        if (it != map_.end()) map_.erase(it);
    }
    void clear() { map_.clear(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    std::vector<std::string> keys() const;
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    // Adds (and overwrites with) every entry of `other`.
    void merge(const Dictionary& other);
    // The same, taking the entries of `other` without copying them.
    void merge(Dictionary&& other);

    // Typed look-ups.
    Lookup<bool> boolean(std::string_view key) const;
    Lookup<std::int64_t> signedInteger(std::string_view key) const;      // signed or unsigned that fits
    Lookup<std::uint64_t> unsignedInteger(std::string_view key) const;   // unsigned or signed >= 0
    Lookup<double> number(std::string_view key) const;                   // any numeric kind
    Lookup<std::string> text(std::string_view key) const;
    Lookup<Bytes> bytes(std::string_view key) const;
    Lookup<Date> date(std::string_view key) const;
    Lookup<Array> array(std::string_view key) const;
    Lookup<Dictionary> dictionary(std::string_view key) const;
    template <class T>
    Lookup<std::shared_ptr<T>> object(std::string_view key) const {
        const Value* v = get(key);
        if (!v || v->isNull()) return Lookup<std::shared_ptr<T>>::absent();
        auto o = v->objectAs<T>();
        return o ? Lookup<std::shared_ptr<T>>::found(o) : Lookup<std::shared_ptr<T>>::wrongType();
    }

    // Shorthands for the common "value or default" read.
    std::string textOr(std::string_view key, std::string fallback = {}) const {
        const Value* v = get(key);
        const std::string* t = v ? v->ifText() : nullptr;
        return t ? *t : std::move(fallback);
    }

    bool operator==(const Dictionary& other) const { return map_ == other.map_; }

private:
    Map map_;
};

}  // namespace platform
