#include "Platform/Storage/KeyedCoder.h"

#include <stdexcept>

namespace platform {

thread_local int KeyedCoder::depth_ = 0;

namespace {

void setError(std::string* error, std::string text) {
    if (error && error->empty()) *error = std::move(text);
}

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

KeyedCoder::KeyedCoder(std::vector<ClassCoding> classes) : classes_(std::move(classes)) {
    for (std::size_t i = 0; i < classes_.size(); ++i) {
        if (!byName_.emplace(classes_[i].className, i).second) {
            throw std::logic_error("class coded twice: " + classes_[i].className);
        }
    }
}

const KeyedCoder::ClassCoding* KeyedCoder::codingFor(const Object& object) const {
    for (const ClassCoding& c : classes_) {
        if (c.isInstance && c.isInstance(object)) return &c;
    }
    return nullptr;
}

const KeyedCoder::ClassCoding* KeyedCoder::codingNamed(const std::string& className) const {
    auto it = byName_.find(className);
    return it == byName_.end() ? nullptr : &classes_[it->second];
}

std::optional<Value> KeyedCoder::encode(const Value& value, std::string* error) const {
    return encode(value, 0, error);
}

std::optional<Value> KeyedCoder::decode(const Value& value, std::string* error) const {
    return decode(value, 0, error);
}

std::shared_ptr<CodedObject> KeyedCoder::encodeObject(const Object& object, std::string* error) const {
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) {
        setError(error, "objects nest too deep to code");
        return nullptr;
    }
    const ClassCoding* coding = codingFor(object);
    if (!coding || !coding->encode) {
        setError(error, "no coding for an object of this class");
        return nullptr;
    }
    auto properties = coding->encode(object, *this, error);
    if (!properties) {
        setError(error, "cannot code " + coding->className);
        return nullptr;
    }
    return CodedObject::make(coding->className, std::move(*properties));
}

ObjectRef KeyedCoder::decodeObject(const CodedObject& coded, std::string* error) const {
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) {
        setError(error, "objects nest too deep to rebuild");
        return nullptr;
    }
    const ClassCoding* coding = codingNamed(coded.className());
    if (!coding || !coding->decode) {
        setError(error, "unknown class in archive: " + coded.className());
        return nullptr;
    }
    ObjectRef object = coding->decode(coded.properties(), *this, error);
    if (!object) setError(error, "cannot rebuild " + coded.className());
    return object;
}

std::optional<Value> KeyedCoder::encode(const Value& value, int depth, std::string* error) const {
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
            auto coded = encodeObject(**value.ifObject(), error);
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
            auto coded = value.objectAs<CodedObject>();
            if (!coded) {
                setError(error, "archive tree holds a live object");
                return std::nullopt;
            }
            ObjectRef object = decodeObject(*coded, error);
            if (!object) return std::nullopt;
            return Value(std::move(object));
        }
        default: return value;
    }
}

}  // namespace platform
