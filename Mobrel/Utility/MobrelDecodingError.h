// Why a platform answer (or one record of it) could not be read: the kind of
// failure, where in the document it happened (the coding path, outermost key
// first) and a description of our own. Descriptions name keys and kinds of
// value, never the bytes of the document, with one exception: a date text
// that no date form reads is quoted ("Invalid date: " and the text).
//
// `report()` writes the console lines of a failed answer:
//
//     MobrelFramework: DecodingError.typeMismatch: <description>
//     <underlying error, or nil>
//     MobrelFramework: DecodingError.valueNotFound: No value was found for <type>, <description>
//     MobrelFramework: DecodingError.keyNotFound: <key> was not found, <description>
//     MobrelFramework: DecodingError.dataCorrupted: <description>
//
// each followed by the coding path ("DecodingError.Context: codingPath:" and
// one "  [i] = key" line per key). Control characters in a line are written
// as escapes, so a quoted text cannot start a console line of its own.
//
// A plain value; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mobrel {

// One step of a coding path: an object member (its key) or an array element.
struct MobrelCodingKey {
    std::string stringValue;
    std::optional<std::size_t> intValue;

    static MobrelCodingKey named(std::string key) { return {std::move(key), std::nullopt}; }
    static MobrelCodingKey index(std::size_t position) {
        return {"Index " + std::to_string(position), position};
    }
    // The key, or "Index N" for an array element.
    const std::string& description() const { return stringValue; }

    bool operator==(const MobrelCodingKey&) const = default;
};

class MobrelDecodingError {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    struct Context {
        std::vector<MobrelCodingKey> codingPath;
        std::string debugDescription;
        std::optional<std::string> underlyingError;

        // "DecodingError.Context: codingPath:" and one line per key.
        std::vector<std::string> codingPathLines() const;
        // Writes those lines to the console.
        void printCodingPath() const;
    };

    // `type` names the kind of value that was expected.
    static MobrelDecodingError typeMismatch(std::string type, Context context);
    static MobrelDecodingError valueNotFound(std::string type, Context context);
    static MobrelDecodingError keyNotFound(std::string key, Context context);
    static MobrelDecodingError dataCorrupted(Context context);

    Kind kind() const { return kind_; }
    // The expected type (type mismatch, value not found), else empty.
    const std::string& typeName() const { return typeName_; }
    // The missing key (key not found), else empty.
    const std::string& key() const { return key_; }
    const Context& context() const { return context_; }

    // The console lines of this failure, coding path included.
    std::vector<std::string> reportLines() const;
    void report() const;

private:
    MobrelDecodingError(Kind kind, std::string typeName, std::string key, Context context)
        : kind_(kind), typeName_(std::move(typeName)), key_(std::move(key)), context_(std::move(context)) {}

    Kind kind_;
    std::string typeName_;
    std::string key_;
    Context context_;
};

}  // namespace mobrel
