// The strict JSON reader of the platform's answers, shared by the envelope
// and every resource record.
//
// A reader parses one document and hands out positions in it (`Value`, and
// `Object` and `Array` for containers); records read their members through
// these, by kind:
//   - text: a JSON string;
//   - integer: a whole number within signed 64 bits, 15 and 15.0 alike (one
//     written with a fraction or an exponent only up to 2^53, where a double
//     still holds it exactly); a fraction, a boolean or a string is no
//     integer;
//   - flag: an integer, true when greater than 0 (a JSON boolean is no flag);
//   - date: a JSON string read by `MobrelDateCoding::customISO8601`.
// An `...IfPresent` read gives nothing for a missing member or null; a
// required read fails on either. A value of another kind always fails.
//
// The first failure is kept and ends the reading: every later read gives
// nothing, and the caller drops what it has read. `attempt` runs a read whose
// failure is dropped instead (the try-then-fallback of references, the
// leniently read members).
//
// Failures (`MobrelDecodingError`), each with the coding path of the value:
//   - type mismatch: a value of another kind, "Expected to decode <type> but
//     found <kind> instead.", kinds being "a string", "a number", "a number
//     with a fraction", "a boolean", "a dictionary", "an array";
//   - value not found: null where a value is required, "Expected <type> value
//     but found null instead.";
//   - key not found: a required member is missing, "No value associated with
//     key <key>.";
//   - data corrupted: "The given data was not valid JSON." (an empty body
//     included), "The given data is nested deeper than 512 levels.", "The
//     number does not fit in a signed 64-bit integer.", "Invalid date: " and
//     the date text, "Cannot initialize <type> from invalid Int value <n>."
//     (an enumeration number that names no case).
// A document nested deeper than `kMaximumDepth` arrays and objects is refused
// before it is parsed, so that reading records, which recurse as the
// document nests, stays bounded.
//
// Owned by the one reading; positions refer to the reader and must not
// outlive it. One thread at a time.
#pragma once

#include "Mobrel/Utility/MobrelDecodingError.h"

#include "Platform/Records/Hex.h"
#include "Platform/Text/Date.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mobrel {

class MobrelJSONReader {
public:
    static constexpr std::size_t kMaximumDepth = 512;

    class Object;
    class Array;

    // A position in the document: a member (perhaps missing) or an element.
    class Value {
    public:
        // The member is in its object (null included).
        bool exists() const { return node_ != nullptr; }
        bool isNull() const;
        // Outermost key first.
        std::vector<MobrelCodingKey> codingPath() const;
        // A failure has happened (here or anywhere in the document).
        bool failed() const;

        // Opens the value as an object of the named record type.
        std::optional<Object> object(std::string_view typeName) const;
        std::optional<Array> array() const;
        // Required reads.
        std::optional<std::string> text() const;
        std::optional<std::int64_t> integer() const;
        // Fails the reading with a data-corrupted error at this position.
        void failDataCorrupted(std::string description) const;

        // Runs `read` (a callable answering an optional or a shared pointer);
        // when it fails, the failure is dropped and nothing is answered.
        template <class Read>
        auto attempt(Read&& read) const -> std::invoke_result_t<Read> {
            if (failed()) return {};
            auto result = read();
            if (failed()) {
                dropFailure();
                return {};
            }
            return result;
        }

    private:
        friend class MobrelJSONReader;
        friend class Object;
        friend class Array;
        struct State;
        // The coding path as a chain towards the root, shared by the
        // positions below it, so that going down costs one step.
        struct PathStep {
            std::shared_ptr<const PathStep> parent;
            MobrelCodingKey key;
        };
        Value(State* state, const void* node, std::shared_ptr<const PathStep> path)
            : state_(state), node_(node), path_(std::move(path)) {}
        Value child(const void* node, MobrelCodingKey key) const;
        void fail(MobrelDecodingError error) const;
        void dropFailure() const;
        // Checks presence and null; false (after failing) when the value is
        // missing or null.
        bool requirePresent(std::string_view typeName) const;
        void failTypeMismatch(std::string_view typeName) const;

        State* state_;
        const void* node_;  // null: the member is missing
        std::shared_ptr<const PathStep> path_;  // null at the root
        static std::vector<MobrelCodingKey> pathOf(const PathStep* step);
    };

    class Object {
    public:
        // The member under `key` (perhaps missing).
        Value operator[](std::string_view key) const;
        // Present and not null.
        bool contains(std::string_view key) const;
        bool failed() const { return self_.failed(); }
        std::vector<MobrelCodingKey> codingPath() const { return self_.codingPath(); }

        std::optional<std::string> textIfPresent(std::string_view key) const;
        std::optional<std::int64_t> integerIfPresent(std::string_view key) const;
        std::optional<bool> flagIfPresent(std::string_view key) const;
        std::optional<platform::Date> dateIfPresent(std::string_view key) const;
        std::optional<std::string> text(std::string_view key) const { return (*this)[key].text(); }

        // An enumeration by its integer raw value; a number that names no
        // case fails with a data-corrupted error naming the type and the
        // number. `fromRawValue` answers an optional case.
        template <class FromRawValue>
        auto enumerationIfPresent(std::string_view key, std::string_view typeName, FromRawValue&& fromRawValue) const
            -> std::invoke_result_t<FromRawValue, std::int64_t> {
            const auto raw = integerIfPresent(key);
            if (!raw) return {};
            auto value = fromRawValue(*raw);
            if (!value)
                (*this)[key].failDataCorrupted("Cannot initialize " + std::string(typeName) + " from invalid Int value " +
                                               std::to_string(*raw) + ".");
            return value;
        }

        // A record read by its type's own reader (`T::initFrom`); nothing
        // for a missing member or null.
        template <class T>
        std::shared_ptr<T> recordIfPresent(std::string_view key) const {
            if (failed() || !contains(key)) return nullptr;
            return T::initFrom((*this)[key]);
        }

        // A reference to another resource: the expanded record if it reads,
        // else a record holding only the id text; neither fails the reading.
        template <class T>
        std::shared_ptr<T> reference(std::string_view key) const {
            const Value member = (*this)[key];
            if (auto expanded = member.attempt([&] { return T::initFrom(member); })) return expanded;
            if (auto id = member.text()) return std::make_shared<T>(std::move(*id));
            return nullptr;
        }
        // The same, but a reference that reads neither way is left absent.
        template <class T>
        std::shared_ptr<T> referenceOrAbsent(std::string_view key) const {
            return (*this)[key].attempt([&] { return reference<T>(key); });
        }

        // A list whose elements `read` reads from their positions (answering
        // an optional or a shared pointer); nothing for a missing member or
        // null.
        template <class Read>
        auto listIfPresent(std::string_view key, Read&& read) const
            -> std::optional<std::vector<std::remove_cvref_t<std::invoke_result_t<Read, const Value&>>>>;

    private:
        friend class Value;
        explicit Object(Value self) : self_(std::move(self)) {}
        Value self_;
    };

    class Array {
    public:
        std::size_t size() const;
        Value operator[](std::size_t index) const;

    private:
        friend class Value;
        explicit Array(Value self) : self_(std::move(self)) {}
        Value self_;
    };

    // Parses `data`; a document that does not parse leaves the reader failed
    // (data corrupted) and its root unreadable.
    explicit MobrelJSONReader(const platform::Bytes& data);
    ~MobrelJSONReader();
    MobrelJSONReader(const MobrelJSONReader&) = delete;
    MobrelJSONReader& operator=(const MobrelJSONReader&) = delete;

    Value root() const;
    const std::optional<MobrelDecodingError>& error() const;

    // Reads one record of type T from `data` (`decode(data:)`): the record,
    // or nothing and the reading's error.
    template <class T>
    struct Decoded {
        std::shared_ptr<T> value;
        std::optional<MobrelDecodingError> error;
    };
    template <class T>
    static Decoded<T> decode(const platform::Bytes& data) {
        MobrelJSONReader reader(data);
        auto value = T::initFrom(reader.root());
        if (reader.error()) return {nullptr, reader.error()};
        return {std::move(value), std::nullopt};
    }

private:
    std::unique_ptr<Value::State> state_;
};

template <class Read>
auto MobrelJSONReader::Object::listIfPresent(std::string_view key, Read&& read) const
    -> std::optional<std::vector<std::remove_cvref_t<std::invoke_result_t<Read, const Value&>>>> {
    using Element = std::remove_cvref_t<std::invoke_result_t<Read, const Value&>>;
    if (failed() || !contains(key)) return std::nullopt;
    const auto list = (*this)[key].array();
    if (!list) return std::nullopt;
    std::vector<Element> elements;
    elements.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        auto element = read((*list)[i]);
        if (failed()) return std::nullopt;
        elements.push_back(std::move(element));
    }
    return elements;
}

}  // namespace mobrel
