// Base of every gateway wire message: how an object writes itself as a JSON
// object (`serialize`), fills itself from one (`deserialize`) and builds its
// hash chain, the ":"-joined text of its field values that a signed
// request's digest is computed from.
//
// A field holds what it reads as a platform::Value with its kind, so true
// and 1, "12.5" and 12.5 stay apart; an unset field is an empty optional and
// stays out of the JSON and the chain, a JSON null read from a reply is a
// null Value. Values are stored as they come, without type checks; a reader
// needing another kind treats them as absent.
//
// Wire objects are built for one request or reply on the gateway worker and
// dropped with it; not shared between threads.
#pragma once

#include "Platform/Records/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trovix {

class GDJSONModel : public platform::Object {
public:
    using Field = std::optional<platform::Value>;

    GDJSONModel() = default;
    GDJSONModel(const GDJSONModel&) = delete;
    GDJSONModel& operator=(const GDJSONModel&) = delete;
    ~GDJSONModel() override;

    // Parses the text and reads the object from it; text that does not parse
    // (or is not a JSON object) leaves the object empty.
    void initWithJSONString(const std::string& text);
    // An empty hook kept for the message classes; nothing calls it.
    void deserializeArray(const platform::Value& list, const void* elementClass);
    // Reads the keys of the object's class from a parsed JSON value (a
    // dictionary; anything else reads nothing).
    virtual void deserialize(const platform::Value& json);
    // A new JSON object of the instance, owned by it until the next call.
    virtual platform::Dictionary& serialize();
    // Appends the class's own fields, then its base's; returns the chain.
    virtual std::optional<std::string> calcHash();

    // Appenders of the chain (rules by kind; values of another kind skip).
    void appendStringToHash(const Field& text);
    static bool checkSpacesInHashString(const std::string& text);
    void appendNumberToHash(const Field& number, std::uint32_t places);
    void appendArrayToHash(const platform::Array* list);
    void appendDictionaryToHash(const platform::Dictionary& object);
    // A nested wire object's chain as one text value; unset adds nothing.
    void appendModelToHash(GDJSONModel* nested);

    const std::optional<platform::Dictionary>& deserealizeRoot() const { return deserealizeRoot_; }
    const platform::Dictionary& serealizeRoot() const { return serealizeRoot_; }
    const std::optional<std::string>& hashString() const { return hashString_; }
    void setHashString(std::optional<std::string> chain) { hashString_ = std::move(chain); }

    // The integer a number enters the chain as: value times 10^places,
    // rounded half away from zero. Nothing for a value that is not a number
    // (a boolean included) or whose result is not a finite 64-bit integer.
    static std::optional<std::int64_t> scaledNumber(const Field& number, std::uint32_t places);

    // JSON text and records: nothing for text that does not parse (or nests
    // deeper than kMaxJsonDepth). Integers stay integers, decimals doubles.
    static constexpr int kMaxJsonDepth = 256;
    static std::optional<platform::Value> parseJsonText(const std::string& text);
    // Compact UTF-8 JSON; object references that are wire objects are written
    // as their `serialize`, other references as null.
    static std::string jsonText(const platform::Value& value);

protected:
    // The value under `key` as it comes (a JSON null included); unset when
    // the key is absent or `json` is not a dictionary.
    static Field readKey(const platform::Value& json, const char* key);
    // The same value in place, for readers of lists and nested objects that
    // need no copy of their own; nullptr where `readKey` gives unset.
    static const platform::Value* findKey(const platform::Value& json, const char* key);
    // Sets `key` when the field is set.
    void writeKey(const char* key, const Field& value);
    void writeModel(const char* key, GDJSONModel* nested);
    // The field's text, when it holds one.
    static std::optional<std::string> textOf(const Field& value);
    // A new T read from the value under `key`; none when the key is absent.
    template <class T>
    static std::shared_ptr<T> readModel(const platform::Value& json, const char* key) {
        const platform::Value* value = findKey(json, key);
        if (!value) return nullptr;
        auto model = std::make_shared<T>();
        model->deserialize(*value);
        return model;
    }

private:
    void appendValueToHash(const std::string& value);

    std::optional<platform::Dictionary> deserealizeRoot_;
    platform::Dictionary serealizeRoot_;
    std::optional<std::string> hashString_;
};

}  // namespace trovix

// Getter `name()` and setter `setter(v)` of the wire field `name_`.
#define GD_FIELD(name, setter)                                      \
    const Field& name() const { return name##_; }                  \
    void setter(Field value) { name##_ = std::move(value); }

// Getter `name()` and setter `setter(v)` of the nested wire object `name_`.
#define GD_MODEL(Type, name, setter)                                        \
    const std::shared_ptr<Type>& name() const { return name##_; }          \
    void setter(std::shared_ptr<Type> value) { name##_ = std::move(value); }
