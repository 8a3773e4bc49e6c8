// The keyed coder: turns objects into trees of CodedObjects (class name and
// properties by name) that a KeyedArchive can hold, and trees read from an
// archive back into objects. It knows only the classes it was given: each
// ClassCoding says how objects of one class are written and rebuilt, and a
// class name outside that set is never turned into an object.
//
// Plain values (null, flags, numbers, texts, bytes, dates) pass unchanged;
// arrays and dictionaries are walked; an object reference is written through
// the coding of its own class: a coding given with a C++ type takes objects
// whose dynamic type is exactly that type, never objects of a subclass, so an
// object of a class the coder does not know (a subclass included) cannot be
// written.
//
// Identity: within one outermost encode, an object reached twice is written
// as one CodedObject (the same reference in the tree), and within one
// outermost decode a CodedObject reached twice is rebuilt once, so objects
// shared in the live graph are shared again after a round trip. An object
// that refers back to itself (a cycle) cannot be coded.
//
// Codings can be added after construction (`add`), never removed. Any
// thread: additions and look-ups are guarded; encode and decode keep their
// state per thread (the objects coded follow their own thread rules).
#pragma once

#include "Platform/Storage/CodedObject.h"
#include "Platform/Records/Value.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace platform {

class KeyedCoder {
public:
    struct ClassCoding {
        std::string className;
        // The C++ class of the objects this coding writes: an object is
        // written by it when its dynamic type is exactly this one.
        std::optional<std::type_index> type;
        // For codings without a type: true when the object is of exactly
        // this class. With a type, an extra check (may be empty).
        std::function<bool(const Object&)> isInstance;
        // The object's coded properties by name (nested values already
        // encoded through the coder); nothing, with `error` set, on failure.
        std::function<std::optional<Dictionary>(const Object&, const KeyedCoder&, std::string* error)> encode;
        // A new object from coded properties (nested values still coded:
        // decode them through the coder); nullptr, with `error` set, on
        // failure.
        std::function<ObjectRef(const Dictionary&, const KeyedCoder&, std::string* error)> decode;
    };

    // Throws std::logic_error when two codings share a class name or a type.
    explicit KeyedCoder(std::vector<ClassCoding> classes);
    KeyedCoder(const KeyedCoder&) = delete;
    KeyedCoder& operator=(const KeyedCoder&) = delete;

    // Adds a coding; false (with `error` set, nothing changed) when its class
    // name or its type is taken already.
    bool add(ClassCoding coding, std::string* error = nullptr);

    // The coded form of a value; nothing (with `error` set) when it holds an
    // object the coder cannot write, a cycle, or nests deeper than kMaxDepth.
    std::optional<Value> encode(const Value& value, std::string* error = nullptr) const;
    // The coded form of one object, a CodedObject.
    std::shared_ptr<CodedObject> encodeObject(const Object& object, std::string* error = nullptr) const;

    // The value with every CodedObject rebuilt; nothing (with `error` set)
    // when one names a class the coder does not know or cannot be rebuilt.
    std::optional<Value> decode(const Value& value, std::string* error = nullptr) const;
    ObjectRef decodeObject(const CodedObject& coded, std::string* error = nullptr) const;

    // Codings stay where they are for the coder's life.
    const ClassCoding* codingFor(const Object& object) const;
    const ClassCoding* codingNamed(const std::string& className) const;
    std::vector<std::string> classNames() const;

    // "trovix::TVXThing" for an object of that class: the C++ name of its
    // dynamic type, for error texts.
    static std::string typeName(const Object& object);

    static constexpr int kMaxDepth = 48;

private:
    struct Session;
    class SessionScope;

    std::optional<Value> encode(const Value& value, int depth, std::string* error) const;
    std::optional<Value> decode(const Value& value, int depth, std::string* error) const;
    bool addLocked(ClassCoding coding, std::string* error);

    mutable std::shared_mutex mutex_;
    std::deque<ClassCoding> classes_;
    std::map<std::string, const ClassCoding*> byName_;
    std::map<std::type_index, const ClassCoding*> byType_;
    std::vector<const ClassCoding*> untyped_;
    // Nesting and identity maps of the encode or decode in progress on this
    // thread, so that a coding that calls back into the coder stays bounded
    // and shares what the outermost call shares.
    static thread_local int depth_;
    static thread_local Session* session_;
};

}  // namespace platform
