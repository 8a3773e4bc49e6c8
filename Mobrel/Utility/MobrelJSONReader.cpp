/*
 * Parses one JSON document into a tree and reads typed values out of it through small positions
 * that point into that tree. The constructor bounds the nesting and parses; root() hands out the
 * first position, and the Object and Array subscripts derive deeper ones through child(), which
 * extends the coding path. Positions of one reader share its State, so a failure recorded at one
 * of them stops the reads at the others. A typed read calls requirePresent first, then checks the
 * kind, then converts.
 */
#include "Mobrel/Utility/MobrelJSONReader.h"

#include "Mobrel/Utility/MobrelDateCoding.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace mobrel {

using Json = nlohmann::json;

// Owns the tree that node pointers refer to, so `document` must not change once positions have
// been handed out. `parsed` turns true only at the end of a successful construction.
struct MobrelJSONReader::Value::State {
    Json document;
    bool parsed = false;
    std::optional<MobrelDecodingError> error;
};

namespace {

// Positions carry nodes as untyped pointers, which keeps the JSON library out of the header. The
// cast holds because node pointers are taken only from `document` and its descendants.
const Json* json(const void* node) { return static_cast<const Json*>(node); }

// Names the kind found, for mismatch messages. A double counts as fractional only when truncation
// changes it: 2.5 is "a number with a fraction", 2.0 is "a number".
std::string kindOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_float:
            return std::trunc(value.get<double>()) == value.get<double>() ? "a number" : "a number with a fraction";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "a number";
        case Json::value_t::object: return "a dictionary";
        case Json::value_t::array: return "an array";
        default: return "null";
    }
}

// The depth of the deepest array or object, counted without parsing; stops
// once it passes `limit`. Brackets inside strings do not count.
std::size_t nestingDepth(const platform::Bytes& data, std::size_t limit) {
    // Works on raw bytes and does not match bracket kinds; malformed input is left for the parser
    // to refuse. For [{"a":"]"}] the result is 2, since the quoted bracket is skipped.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const auto byte : data) {
        if (inString) {
            // The byte after a backslash is consumed unseen, so \" does not end the string, while
            // in \\" the second backslash is consumed and the quote does end it.
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        if (byte == '"') {
            inString = true;
        } else if (byte == '[' || byte == '{') {
            // The condition also raises `deepest`. With a limit of 512, the 513th open bracket
            // returns 513 at once and the rest of the data is not scanned.
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((byte == ']' || byte == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored above, which keeps the unsigned
            // counter from wrapping.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

MobrelJSONReader::MobrelJSONReader(const platform::Bytes& data) : state_(std::make_unique<Value::State>()) {
    // Writes the error directly with an empty coding path, as no position exists yet.
    const auto corrupted = [this](const char* description) {
        state_->error = MobrelDecodingError::dataCorrupted({{}, description, std::nullopt});
    };
    // Must come before the parse. Exactly 512 levels pass; 513 are refused.
    if (nestingDepth(data, kMaximumDepth) > kMaximumDepth) {
        corrupted("The given data is nested deeper than 512 levels.");
        return;
    }
    // Parse failures get our own description: the library's quotes the input.
    state_->document = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions turned off, the parser reports bad input, an empty body included, as a
    // discarded value.
    if (state_->document.is_discarded()) {
        corrupted("The given data was not valid JSON.");
        return;
    }
    state_->parsed = true;
}

// Defined here because destroying `state_` needs the complete State type.
MobrelJSONReader::~MobrelJSONReader() = default;

MobrelJSONReader::Value MobrelJSONReader::root() const {
    // An unparsed document has no root: reading it finds the failure kept.
    return Value(state_.get(), state_->parsed ? &state_->document : nullptr, nullptr);
}

const std::optional<MobrelDecodingError>& MobrelJSONReader::error() const { return state_->error; }

// ---------------------------------------------------------------- Value

bool MobrelJSONReader::Value::isNull() const { return node_ && json(node_)->is_null(); }

bool MobrelJSONReader::Value::failed() const { return state_->error.has_value(); }

// Const because it changes the shared State and not the position. Only the first failure is kept,
// so later ones cannot hide the cause.
void MobrelJSONReader::Value::fail(MobrelDecodingError error) const {
    if (!state_->error) state_->error = std::move(error);
}

void MobrelJSONReader::Value::failDataCorrupted(std::string description) const {
    fail(MobrelDecodingError::dataCorrupted({codingPath(), std::move(description), std::nullopt}));
}

// Clears whatever failure is stored. `attempt` calls it only if the reading had not failed before,
// so an earlier failure, such as one from the constructor, is not erased.
void MobrelJSONReader::Value::dropFailure() const { state_->error.reset(); }

// Walks from the leaf to the root, then reverses. A null step, as at the root position, gives an
// empty path.
std::vector<MobrelCodingKey> MobrelJSONReader::Value::pathOf(const PathStep* step) {
    std::vector<MobrelCodingKey> path;
    for (; step; step = step->parent.get()) path.push_back(step->key);
    return {path.rbegin(), path.rend()};
}

std::vector<MobrelCodingKey> MobrelJSONReader::Value::codingPath() const { return pathOf(path_.get()); }

// The new step shares ownership of its parent step, so the path stays valid after the parent
// position is gone.
MobrelJSONReader::Value MobrelJSONReader::Value::child(const void* node, MobrelCodingKey key) const {
    return Value(state_, node, std::make_shared<const PathStep>(PathStep{path_, std::move(key)}));
}

bool MobrelJSONReader::Value::requirePresent(std::string_view typeName) const {
    // Must precede the missing-node check: the root of an unparsed document has neither node nor
    // path, and `path_` is dereferenced below.
    if (failed()) return false;
    if (!node_) {
        // A missing member is always a child of its object.
        const std::string& key = path_->key.stringValue;
        // The path stops at the enclosing object and the message names the key: a missing "b"
        // inside "a" reports path [a], whereas a null "b" reports [a, b].
        fail(MobrelDecodingError::keyNotFound(
            key, {pathOf(path_->parent.get()), "No value associated with key " + key + ".", std::nullopt}));
        return false;
    }
    if (json(node_)->is_null()) {
        const std::string type(typeName);
        fail(MobrelDecodingError::valueNotFound(
            type, {codingPath(), "Expected " + type + " value but found null instead.", std::nullopt}));
        return false;
    }
    return true;
}

// Dereferences the node, so callers must have passed requirePresent first.
void MobrelJSONReader::Value::failTypeMismatch(std::string_view typeName) const {
    const std::string type(typeName);
    fail(MobrelDecodingError::typeMismatch(
        type, {codingPath(), "Expected to decode " + type + " but found " + kindOf(*json(node_)) + " instead.",
               std::nullopt}));
}

std::optional<MobrelJSONReader::Object> MobrelJSONReader::Value::object(std::string_view typeName) const {
    if (!requirePresent(typeName)) return std::nullopt;
    if (!json(node_)->is_object()) {
        failTypeMismatch(typeName);
        return std::nullopt;
    }
    // An Object is made only after the kind check; its methods rely on that and look members up
    // without checking again.
    return Object(*this);
}

std::optional<MobrelJSONReader::Array> MobrelJSONReader::Value::array() const {
    if (!requirePresent("Array")) return std::nullopt;
    if (!json(node_)->is_array()) {
        failTypeMismatch("Array");
        return std::nullopt;
    }
    return Array(*this);
}

std::optional<std::string> MobrelJSONReader::Value::text() const {
    if (!requirePresent("String")) return std::nullopt;
    if (!json(node_)->is_string()) {
        failTypeMismatch("String");
        return std::nullopt;
    }
    return json(node_)->get<std::string>();
}

std::optional<std::int64_t> MobrelJSONReader::Value::integer() const {
    if (!requirePresent("Int")) return std::nullopt;
    const Json& value = *json(node_);
    const auto tooLarge = [this] {
        fail(MobrelDecodingError::dataCorrupted(
            {codingPath(), "The number does not fit in a signed 64-bit integer.", std::nullopt}));
    };
    // The parser yields number_integer for negative whole numbers, number_unsigned for the others,
    // and number_float for a fraction, an exponent or a whole number too large for 64 bits.
    switch (value.type()) {
        case Json::value_t::number_integer: return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // 9223372036854775807 is accepted; 9223372036854775808 would turn negative in the cast
            // and fails instead.
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                tooLarge();
                return std::nullopt;
            }
            return static_cast<std::int64_t>(number);
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            // 1.5 leaves the switch and ends as a type mismatch; 1.5e1 is held as 15.0 and goes on
            // to give 15.
            if (std::trunc(number) != number) break;  // a fraction: another kind
            // Written with a fraction or an exponent, a number is held as a
            // double: beyond 2^53 it may not be the number sent
            // (-9223372036854775809 reads as -2^63), so it does not fit.
            if (!(std::fabs(number) <= 9007199254740992.0)) {
                tooLarge();
                return std::nullopt;
            }
            return static_cast<std::int64_t>(number);
        }
        default: break;
    }
    failTypeMismatch("Int");
    return std::nullopt;
}

// ---------------------------------------------------------------- Object

MobrelJSONReader::Value MobrelJSONReader::Object::operator[](std::string_view key) const {
    const Json& object = *json(self_.node_);
    const auto found = object.find(key);
    // A missing member still gets a position with its key, so that a required read on it can name
    // what was not found.
    return self_.child(found == object.end() ? nullptr : &*found, MobrelCodingKey::named(std::string(key)));
}

// Null counts as absent here, which is why the `...IfPresent` reads answer nothing for it without
// failing.
bool MobrelJSONReader::Object::contains(std::string_view key) const {
    const Json& object = *json(self_.node_);
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

std::optional<std::string> MobrelJSONReader::Object::textIfPresent(std::string_view key) const {
    // Testing for presence first keeps text() from recording a failure for a member that may be
    // left out.
    if (failed() || !contains(key)) return std::nullopt;
    return (*this)[key].text();
}

std::optional<std::int64_t> MobrelJSONReader::Object::integerIfPresent(std::string_view key) const {
    if (failed() || !contains(key)) return std::nullopt;
    return (*this)[key].integer();
}

std::optional<bool> MobrelJSONReader::Object::flagIfPresent(std::string_view key) const {
    const auto number = integerIfPresent(key);
    if (!number) return std::nullopt;
    // 1 and 2 give true, 0 and -1 give false; an absent or unreadable member has already returned
    // nothing.
    return *number > 0;
}

std::optional<platform::Date> MobrelJSONReader::Object::dateIfPresent(std::string_view key) const {
    if (failed() || !contains(key)) return std::nullopt;
    const Value member = (*this)[key];
    const auto text = member.text();
    if (!text) return std::nullopt;
    auto date = MobrelDateCoding::customISO8601(*text);
    // A string that is no date fails the whole reading at the member's own path, rather than
    // passing as absent.
    if (!date) member.fail(MobrelDecodingError::dataCorrupted({member.codingPath(), "Invalid date: " + *text, std::nullopt}));
    return date;
}

// ---------------------------------------------------------------- Array

std::size_t MobrelJSONReader::Array::size() const { return json(self_.node_)->size(); }

// `index` must be below size(), as the subscript does no range check. The index becomes the last
// key of the element's path.
MobrelJSONReader::Value MobrelJSONReader::Array::operator[](std::size_t index) const {
    return self_.child(&(*json(self_.node_))[index], MobrelCodingKey::index(index));
}

}  // namespace mobrel
