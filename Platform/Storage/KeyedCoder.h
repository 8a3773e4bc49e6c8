// The keyed coder: turns objects into trees of CodedObjects (class name and
// properties by name) that a KeyedArchive can hold, and trees read from an
// archive back into objects. It knows only the classes it was given: each
// ClassCoding says how objects of one class are written and rebuilt, and a
// class name outside that closed set is never turned into an object.
//
// Plain values (null, flags, numbers, texts, bytes, dates) pass unchanged;
// arrays and dictionaries are walked; an object reference is written through
// the coding of its class (an object of a class the coder does not know
// cannot be written). Built once, read-only afterwards; any thread (the
// objects coded follow their own thread rules).
#pragma once

#include "Platform/Storage/CodedObject.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class KeyedCoder {
public:
    struct ClassCoding {
        std::string className;
        // True when the object is of exactly this class.
        std::function<bool(const Object&)> isInstance;
        // The object's coded properties by name (nested values already
        // encoded through the coder); nothing, with `error` set, on failure.
        std::function<std::optional<Dictionary>(const Object&, const KeyedCoder&, std::string* error)> encode;
        // A new object from coded properties (nested values still coded:
        // decode them through the coder); nullptr, with `error` set, on
        // failure.
        std::function<ObjectRef(const Dictionary&, const KeyedCoder&, std::string* error)> decode;
    };

    explicit KeyedCoder(std::vector<ClassCoding> classes);

    // The coded form of a value; nothing (with `error` set) when it holds an
    // object the coder cannot write or nests deeper than kMaxDepth.
    std::optional<Value> encode(const Value& value, std::string* error = nullptr) const;
    // The coded form of one object, a CodedObject.
    std::shared_ptr<CodedObject> encodeObject(const Object& object, std::string* error = nullptr) const;

    // The value with every CodedObject rebuilt; nothing (with `error` set)
    // when one names a class the coder does not know or cannot be rebuilt.
    std::optional<Value> decode(const Value& value, std::string* error = nullptr) const;
    ObjectRef decodeObject(const CodedObject& coded, std::string* error = nullptr) const;

    const ClassCoding* codingFor(const Object& object) const;
    const ClassCoding* codingNamed(const std::string& className) const;

    static constexpr int kMaxDepth = 48;

private:
    std::optional<Value> encode(const Value& value, int depth, std::string* error) const;
    std::optional<Value> decode(const Value& value, int depth, std::string* error) const;

    std::vector<ClassCoding> classes_;
    std::map<std::string, std::size_t> byName_;
    // Nesting of the encode or decode in progress on this thread, so that a
    // coding that calls back into the coder stays bounded.
    static thread_local int depth_;
};

}  // namespace platform
