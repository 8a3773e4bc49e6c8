/*
 * Stores one of eleven kinds of data in a variant and builds typed dictionary look-ups on top of
 * it. Arrays and dictionaries sit behind owning pointers, which lets a Value contain further
 * Values but means copying, moving and comparing need handling of their own. Typed look-ups fetch
 * the entry, pass it to a strict accessor or a numeric conversion, and turn an empty result into
 * "wrong type". The code relies on a boxed pointer never being null, so moves reset their source
 * to null.
 */
#include "Platform/Records/Value.h"

#include <cmath>
#include <limits>

namespace platform {

Object::~Object() = default;

const char* valueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null: return "null";
        case ValueType::Bool: return "bool";
        case ValueType::Signed: return "signed";
        case ValueType::Unsigned: return "unsigned";
        case ValueType::Double: return "double";
        case ValueType::Text: return "text";
        case ValueType::Bytes: return "bytes";
        case ValueType::Date: return "date";
        case ValueType::Array: return "array";
        case ValueType::Dictionary: return "dictionary";
        case ValueType::Object: return "object";
    }
    return "unknown";
}

Value::Value() : storage_(Null{}) {}
Value::Value(std::nullptr_t) : storage_(Null{}) {}
Value::Value(bool b) : storage_(b) {}
// The signedness of the C++ argument picks the stored kind: 5 becomes Signed and 5u becomes
// Unsigned, and the two do not compare equal.
Value::Value(int v) : storage_(static_cast<std::int64_t>(v)) {}
Value::Value(long v) : storage_(static_cast<std::int64_t>(v)) {}
Value::Value(long long v) : storage_(static_cast<std::int64_t>(v)) {}
Value::Value(unsigned v) : storage_(static_cast<std::uint64_t>(v)) {}
Value::Value(unsigned long v) : storage_(static_cast<std::uint64_t>(v)) {}
Value::Value(unsigned long long v) : storage_(static_cast<std::uint64_t>(v)) {}
Value::Value(double d) : storage_(d) {}
// A null pointer becomes empty text, not a null Value.
Value::Value(const char* text) : storage_(std::string(text ? text : "")) {}
Value::Value(std::string text) : storage_(std::move(text)) {}
Value::Value(std::string_view text) : storage_(std::string(text)) {}
Value::Value(Bytes bytes) : storage_(std::move(bytes)) {}
Value::Value(Date date) : storage_(date) {}
Value::Value(Array array) : storage_(Box<Array>{std::make_unique<Array>(std::move(array))}) {}
Value::Value(Dictionary dictionary)
    : storage_(Box<Dictionary>{std::make_unique<Dictionary>(std::move(dictionary))}) {}
// An empty reference stays Null, so a Value of type Object always refers to an actual object.
Value::Value(ObjectRef object) : storage_(Null{}) {
    if (object) storage_ = std::move(object);
}

namespace {
// Box holds a unique_ptr, so the variant cannot be copied directly. The template parameters let
// this free function work with Value's private Storage and Box types. Copying the array or
// dictionary runs Value's copy constructor on each element, which comes back here for nested
// containers; object references are copied as references and keep sharing their object.
template <class Storage, class BoxArray, class BoxDict>
Storage deepCopy(const Storage& s) {
    if (auto a = std::get_if<BoxArray>(&s)) return BoxArray{std::make_unique<Array>(*a->p)};
    if (auto d = std::get_if<BoxDict>(&s)) return BoxDict{std::make_unique<Dictionary>(*d->p)};
    return std::visit(
        [](const auto& v) -> Storage {
            using T = std::decay_t<decltype(v)>;
            // This branch must exist at compile time because the visitor is instantiated for the
            // Box types too, and copying one would not compile.
            if constexpr (std::is_same_v<T, BoxArray> || std::is_same_v<T, BoxDict>) {
                return Storage{};  // handled above
            } else {
                return Storage{v};
            }
        },
        s);
}
}  // namespace

Value::Value(const Value& other) : storage_(deepCopy<Storage, Box<Array>, Box<Dictionary>>(other.storage_)) {}
// A moved-from variant keeps its old alternative, which for a Box would leave a null pointer that
// later copies or comparisons would dereference; hence the reset to Null.
Value::Value(Value&& other) noexcept : storage_(std::move(other.storage_)) { other.storage_ = Null{}; }
Value& Value::operator=(const Value& other) {
    // The copy is complete before the old content is released, so assigning a Value from an
    // element of its own array works.
    if (this != &other) storage_ = deepCopy<Storage, Box<Array>, Box<Dictionary>>(other.storage_);
    return *this;
}
Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        storage_ = std::move(other.storage_);
        other.storage_ = Null{};
    }
    return *this;
}
// Defined where Dictionary is a complete type, as deleting a boxed one requires.
Value::~Value() = default;

// Depends on the alternatives of Storage standing in the same order as the enumerators of
// ValueType; a new kind must take the same position in both.
ValueType Value::type() const { return static_cast<ValueType>(storage_.index()); }

const bool* Value::ifBool() const { return std::get_if<bool>(&storage_); }
const std::int64_t* Value::ifSigned() const { return std::get_if<std::int64_t>(&storage_); }
const std::uint64_t* Value::ifUnsigned() const { return std::get_if<std::uint64_t>(&storage_); }
const double* Value::ifDouble() const { return std::get_if<double>(&storage_); }
const std::string* Value::ifText() const { return std::get_if<std::string>(&storage_); }
const Bytes* Value::ifBytes() const { return std::get_if<Bytes>(&storage_); }
const Date* Value::ifDate() const { return std::get_if<Date>(&storage_); }
// Unwraps the Box, so callers get a pointer to the array still owned by this Value; it dangles
// once the Value is reassigned or destroyed.
const Array* Value::ifArray() const {
    auto b = std::get_if<Box<Array>>(&storage_);
    return b ? b->p.get() : nullptr;
}
Array* Value::ifArray() {
    auto b = std::get_if<Box<Array>>(&storage_);
    return b ? b->p.get() : nullptr;
}
const Dictionary* Value::ifDictionary() const {
    auto b = std::get_if<Box<Dictionary>>(&storage_);
    return b ? b->p.get() : nullptr;
}
Dictionary* Value::ifDictionary() {
    auto b = std::get_if<Box<Dictionary>>(&storage_);
    return b ? b->p.get() : nullptr;
}
const ObjectRef* Value::ifObject() const { return std::get_if<ObjectRef>(&storage_); }

std::optional<std::int64_t> Value::toSigned() const {
    if (auto s = ifSigned()) return *s;
    if (auto u = ifUnsigned()) {
        // The bound is checked before the cast: 9223372036854775807 converts, while
        // 9223372036854775808 gives an empty result instead of a negative number.
        if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(*u);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Value::toUnsigned() const {
    if (auto u = ifUnsigned()) return *u;
    if (auto s = ifSigned()) {
        // A stored -1 gives an empty result rather than wrapping to a huge unsigned number.
        if (*s >= 0) return static_cast<std::uint64_t>(*s);
    }
    return std::nullopt;
}

std::optional<double> Value::toDouble() const {
    if (auto d = ifDouble()) return *d;
    if (auto s = ifSigned()) return static_cast<double>(*s);
    if (auto u = ifUnsigned()) return static_cast<double>(*u);
    return std::nullopt;
}

bool Value::operator==(const Value& other) const {
    // Kinds must match first, which also makes it valid to dereference the other side's array or
    // dictionary below.
    if (storage_.index() != other.storage_.index()) return false;
    if (auto a = ifArray()) return *a == *other.ifArray();
    if (auto d = ifDictionary()) return *d == *other.ifDictionary();
    return std::visit(
        [&](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return true;
            } else if constexpr (std::is_same_v<T, Box<Array>> || std::is_same_v<T, Box<Dictionary>>) {
                return false;  // handled above
            } else {
                // Object references compare by identity, not by content, and a double NaN is
                // unequal even to itself.
                return v == std::get<T>(other.storage_);
            }
        },
        storage_);
}

// ---------------------------------------------------------------- Dictionary

const Value* Dictionary::get(std::string_view key) const {
    // The returned pointer refers into the map and survives insertions of other keys, but not
    // removal of this one.
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

Value* Dictionary::get(std::string_view key) {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(map_.size());
    // Keys come out in sorted order, since the map is ordered.
    for (const auto& [k, v] : map_) out.push_back(k);
    return out;
}

void Dictionary::merge(const Dictionary& other) {
    // On a shared key the other side wins: merging {b: 3} into {a: 1, b: 2} gives {a: 1, b: 3}.
    for (const auto& [k, v] : other.map_) map_.insert_or_assign(k, v);
}

void Dictionary::merge(Dictionary&& other) {
    // Map keys are const, so new ones are copied; only the values are moved.
    for (auto& [k, v] : other.map_) map_.insert_or_assign(k, std::move(v));
    // Without this the other dictionary would keep its keys, each mapped to a Null left by the
    // move.
    other.map_.clear();
}

namespace {
// A null entry counts as absent, like a missing key.
template <class T, class F>
Lookup<T> lookUp(const Dictionary& d, std::string_view key, F extract) {
    // An unsigned look-up on a stored -1 reports a wrong type, because the conversion comes back
    // empty; on a missing or null entry it reports absent without calling the extractor.
    const Value* v = d.get(key);
    if (!v || v->isNull()) return Lookup<T>::absent();
    std::optional<T> out = extract(*v);
    return out ? Lookup<T>::found(std::move(*out)) : Lookup<T>::wrongType();
}
// Copies the pointed-to data into the result, so a look-up stays usable after the dictionary
// changes.
template <class T>
std::optional<T> opt(const T* p) {
    return p ? std::optional<T>(*p) : std::nullopt;
}
}  // namespace

Lookup<bool> Dictionary::boolean(std::string_view key) const {
    return lookUp<bool>(*this, key, [](const Value& v) { return opt(v.ifBool()); });
}
Lookup<std::int64_t> Dictionary::signedInteger(std::string_view key) const {
    return lookUp<std::int64_t>(*this, key, [](const Value& v) { return v.toSigned(); });
}
Lookup<std::uint64_t> Dictionary::unsignedInteger(std::string_view key) const {
    return lookUp<std::uint64_t>(*this, key, [](const Value& v) { return v.toUnsigned(); });
}
Lookup<double> Dictionary::number(std::string_view key) const {
    // Numeric text is not parsed: an entry holding the text "5" is a wrong type here.
    return lookUp<double>(*this, key, [](const Value& v) { return v.toDouble(); });
}
Lookup<std::string> Dictionary::text(std::string_view key) const {
    return lookUp<std::string>(*this, key, [](const Value& v) { return opt(v.ifText()); });
}
Lookup<Bytes> Dictionary::bytes(std::string_view key) const {
    return lookUp<Bytes>(*this, key, [](const Value& v) { return opt(v.ifBytes()); });
}
Lookup<Date> Dictionary::date(std::string_view key) const {
    return lookUp<Date>(*this, key, [](const Value& v) { return opt(v.ifDate()); });
}
Lookup<Array> Dictionary::array(std::string_view key) const {
    // Copies the whole array, nested values included; get followed by ifArray reads it in place.
    return lookUp<Array>(*this, key, [](const Value& v) { return opt(v.ifArray()); });
}
Lookup<Dictionary> Dictionary::dictionary(std::string_view key) const {
    return lookUp<Dictionary>(*this, key, [](const Value& v) { return opt(v.ifDictionary()); });
}

}  // namespace platform
