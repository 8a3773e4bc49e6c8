/*
 * Replaces live objects in a Value tree with CodedObjects, and the other way round, through a
 * registry of class codings. The public calls open a per-thread session and walk the tree; at an
 * object they look up its coding and run the coding's function, which may call back into the coder
 * for nested values. Those inner calls find the session already open and share its identity maps,
 * which are dropped when the outermost call returns. The registry has its own lock, held for a
 * look-up only and released before a coding runs.
 */
#include "Platform/Storage/KeyedCoder.h"

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <typeinfo>

namespace platform {

// What the outermost encode or decode on a thread has seen so far.
struct KeyedCoder::Session {
    // Encoding: the coded form of each object written, the objects being
    // written (to find cycles) and the references that keep every object
    // seen alive, so that no address is reused during the call.
    std::map<const Object*, std::shared_ptr<CodedObject>> encoded;
    // Holds an object only while its coding runs. Meeting an address that is in this set means the
    // walk came back to an object still being written.
    std::set<const Object*> encoding;
    std::vector<ObjectRef> pinned;
    // Decoding: the object rebuilt from each CodedObject, and the coded
    // objects seen (kept alive for the same reason).
    std::map<const CodedObject*, ObjectRef> decoded;
    // A coding may decode from a temporary tree. If that tree died during the session, a new
    // CodedObject could take its address and be mistaken for the old one in the decoded map.
    std::vector<std::shared_ptr<const CodedObject>> pinnedCoded;
};

// Counts objects nested within objects, across every re-entrant call on this thread. The depth
// parameter of the private overloads counts arrays and dictionaries only, and starts again from 0
// whenever a coding calls the public encode or decode.
thread_local int KeyedCoder::depth_ = 0;
thread_local KeyedCoder::Session* KeyedCoder::session_ = nullptr;

namespace {

// Keeps the first message. The innermost failure reports before its callers do, so their more
// general texts do not cover it. The caller's string must therefore be empty at the start for a
// new message to show.
void setError(std::string* error, std::string text) {
    if (error && error->empty()) *error = std::move(text);
}

// Takes the count back on every way out, early returns and exceptions included, so a failed call
// does not use up depth for the next one on the thread.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

// Opens a session for the outermost call on this thread; nested calls use it.
class KeyedCoder::SessionScope {
public:
    // Takes the thread's pointer by reference, because the outermost scope has to set it and later
    // clear it.
    explicit SessionScope(KeyedCoder::Session*& current) : current_(current) {
        if (!current_) {
            owned_ = std::make_unique<KeyedCoder::Session>();
            current_ = owned_.get();
        }
    }
    ~SessionScope() {
        // Only the scope that made the session clears the pointer. If a nested scope did so, the
        // rest of the outer call would lose its maps and its pinned objects.
        if (owned_) current_ = nullptr;
    }
    KeyedCoder::Session& session() { return *current_; }

private:
    KeyedCoder::Session*& current_;
    std::unique_ptr<KeyedCoder::Session> owned_;
};

KeyedCoder::KeyedCoder(std::vector<ClassCoding> classes) {
    for (ClassCoding& c : classes) {
        std::string error;
        // No lock is taken, since no other thread can reach the coder during construction.
        if (!addLocked(std::move(c), &error)) throw std::logic_error(error);
    }
}

bool KeyedCoder::add(ClassCoding coding, std::string* error) {
    std::unique_lock lock(mutex_);
    return addLocked(std::move(coding), error);
}

// The caller holds the lock exclusively, or is the constructor. Both checks come before the first
// change, so a refused coding leaves the registry as it was.
bool KeyedCoder::addLocked(ClassCoding coding, std::string* error) {
    if (byName_.count(coding.className)) {
        setError(error, "class coded twice: " + coding.className);
        return false;
    }
    if (coding.type && byType_.count(*coding.type)) {
        setError(error, "C++ class coded twice: " + coding.className + " and " + byType_.at(*coding.type)->className);
        return false;
    }
    classes_.push_back(std::move(coding));
    // The maps keep pointers into the deque. Appending to a deque leaves its existing elements in
    // place, which a vector would not guarantee.
    const ClassCoding* added = &classes_.back();
    byName_.emplace(added->className, added);
    if (added->type) {
        byType_.emplace(*added->type, added);
    } else {
        untyped_.push_back(added);
    }
    return true;
}

const KeyedCoder::ClassCoding* KeyedCoder::codingFor(const Object& object) const {
    std::shared_lock lock(mutex_);
    auto typed = byType_.find(std::type_index(typeid(object)));
    if (typed != byType_.end()) {
        const ClassCoding* c = typed->second;
        // A match by type is final: when the extra check refuses the object, the untyped codings
        // are not tried.
        return !c->isInstance || c->isInstance(object) ? c : nullptr;
    }
    // Untyped codings are tried in the order they were added and the first to accept wins. One
    // without an isInstance function matches no object here, but can still be found by name for
    // decoding.
    for (const ClassCoding* c : untyped_) {
        if (c->isInstance && c->isInstance(object)) return c;
    }
    return nullptr;
}

const KeyedCoder::ClassCoding* KeyedCoder::codingNamed(const std::string& className) const {
    std::shared_lock lock(mutex_);
    auto it = byName_.find(className);
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<std::string> KeyedCoder::classNames() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    for (const auto& entry : byName_) names.push_back(entry.first);
    return names;
}

std::string KeyedCoder::typeName(const Object& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    // The demangler allocates its result with malloc, so it is released with free, after the copy
    // into name. When demangling fails the pointer is null, which free accepts.
    std::free(plain);
    return name;
}

std::optional<Value> KeyedCoder::encode(const Value& value, std::string* error) const {
    SessionScope scope(session_);
    return encode(value, 0, error);
}

std::optional<Value> KeyedCoder::decode(const Value& value, std::string* error) const {
    SessionScope scope(session_);
    return decode(value, 0, error);
}

std::shared_ptr<CodedObject> KeyedCoder::encodeObject(const Object& object, std::string* error) const {
    SessionScope scope(session_);
    Session& session = scope.session();
    DepthGuard guard(depth_);
    // The guard has already counted this object, so the outermost one is at depth 1; with a limit
    // of 48 the 48th nested object passes and the 49th is refused.
    if (depth_ > kMaxDepth) {
        setError(error, "objects nest too deep to code");
        return nullptr;
    }
    // Finished objects are looked up first, so one that is shared but not cyclic gives the same
    // CodedObject again instead of an error.
    if (auto done = session.encoded.find(&object); done != session.encoded.end()) return done->second;
    if (session.encoding.count(&object)) {
        setError(error, "an object of class " + typeName(object) + " refers back to itself");
        return nullptr;
    }
    const ClassCoding* coding = codingFor(object);
    if (!coding || !coding->encode) {
        setError(error, "no coding for class " + typeName(object));
        return nullptr;
    }
    session.encoding.insert(&object);
    auto properties = coding->encode(object, *this, error);
    // Removed before the result is checked, so an object whose coding failed is not taken for a
    // cycle if it is reached again.
    session.encoding.erase(&object);
    if (!properties) {
        setError(error, "cannot code " + coding->className);
        return nullptr;
    }
    auto coded = CodedObject::make(coding->className, std::move(*properties));
    session.encoded.emplace(&object, coded);
    return coded;
}

ObjectRef KeyedCoder::decodeObject(const CodedObject& coded, std::string* error) const {
    SessionScope scope(session_);
    Session& session = scope.session();
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) {
        setError(error, "objects nest too deep to rebuild");
        return nullptr;
    }
    // An object gets its entry only after its coding has returned. A coded object met again inside
    // itself is therefore not found here, and the depth limit is what ends such a recursion.
    if (auto done = session.decoded.find(&coded); done != session.decoded.end()) return done->second;
    const ClassCoding* coding = codingNamed(coded.className());
    if (!coding || !coding->decode) {
        setError(error, "unknown class in archive: " + coded.className());
        return nullptr;
    }
    ObjectRef object = coding->decode(coded.properties(), *this, error);
    if (!object) {
        setError(error, "cannot rebuild " + coded.className());
        return nullptr;
    }
    session.decoded.emplace(&coded, object);
    return object;
}

std::optional<Value> KeyedCoder::encode(const Value& value, int depth, std::string* error) const {
    // The root is at depth 0, so 48 arrays around a number put the number at depth 48, which
    // passes; a 49th array puts it at 49 and the whole value is refused.
    if (depth > kMaxDepth) {
        setError(error, "values nest too deep to code");
        return std::nullopt;
    }
    switch (value.type()) {
        case ValueType::Array: {
            Array out;
            for (const Value& item : *value.ifArray()) {
                auto coded = encode(item, depth + 1, error);
                if (!coded) return std::nullopt;
                out.push_back(std::move(*coded));
            }
            return Value(std::move(out));
        }
        case ValueType::Dictionary: {
            Dictionary out;
            for (const auto& [key, item] : *value.ifDictionary()) {
                auto coded = encode(item, depth + 1, error);
                if (!coded) return std::nullopt;
                out.set(key, std::move(*coded));
            }
            return Value(std::move(out));
        }
        case ValueType::Object: {
            const ObjectRef& object = *value.ifObject();
            // Pinned before the object is coded: a getter may have made it just for this call, and
            // its address serves as a key until the session ends. The session exists here because
            // the public overload opened it.
            session_->pinned.push_back(object);
            auto coded = encodeObject(*object, error);
            if (!coded) return std::nullopt;
            return Value(std::move(coded));
        }
        default: return value;
    }
}

std::optional<Value> KeyedCoder::decode(const Value& value, int depth, std::string* error) const {
    if (depth > kMaxDepth) {
        setError(error, "values nest too deep to rebuild");
        return std::nullopt;
    }
    switch (value.type()) {
        case ValueType::Array: {
            Array out;
            for (const Value& item : *value.ifArray()) {
                auto plain = decode(item, depth + 1, error);
                if (!plain) return std::nullopt;
                out.push_back(std::move(*plain));
            }
            return Value(std::move(out));
        }
        case ValueType::Dictionary: {
            Dictionary out;
            for (const auto& [key, item] : *value.ifDictionary()) {
                auto plain = decode(item, depth + 1, error);
                if (!plain) return std::nullopt;
                out.set(key, std::move(*plain));
            }
            return Value(std::move(out));
        }
        case ValueType::Object: {
            // Only CodedObjects may stand in a tree to be decoded; any other object gives null
            // here and fails the whole decode.
            auto coded = value.objectAs<CodedObject>();
            if (!coded) {
                setError(error, "archive tree holds a live object");
                return std::nullopt;
            }
            session_->pinnedCoded.push_back(coded);
            ObjectRef object = decodeObject(*coded, error);
            if (!object) return std::nullopt;
            return Value(std::move(object));
        }
        default: return value;
    }
}

}  // namespace platform
