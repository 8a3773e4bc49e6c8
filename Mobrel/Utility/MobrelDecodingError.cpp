/*
 * Builds decoding errors through four factories, one per kind, and turns them into console text.
 * `report` writes what `reportLines` returns, which is the message for the kind followed by the
 * lines of the coding path. Text passes through `consoleSafe` on the way.
 */
#include "Mobrel/Utility/MobrelDecodingError.h"

#include "Platform/Logging/ConsoleOutput.h"

#include <cstdio>

namespace mobrel {

namespace {

constexpr const char* kPrefix = "MobrelFramework: DecodingError.";

// Control characters as escapes: a line stays one line.
std::string consoleSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // `char` may be signed. Without the cast, the bytes of a UTF-8 "é" would be negative, pass
        // the `< 0x20` test and be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// With an empty path, a failure at the top of the document, the heading is the only line.
std::vector<std::string> MobrelDecodingError::Context::codingPathLines() const {
    std::vector<std::string> lines{"DecodingError.Context: codingPath:"};
    for (std::size_t i = 0; i < codingPath.size(); ++i)
        lines.push_back("  [" + std::to_string(i) + "] = " + consoleSafe(codingPath[i].description()));
    return lines;
}

void MobrelDecodingError::Context::printCodingPath() const {
    for (const auto& line : codingPathLines()) platform::ConsoleOutput::writeLine(line);
}

MobrelDecodingError MobrelDecodingError::typeMismatch(std::string type, Context context) {
    return MobrelDecodingError(Kind::typeMismatch, std::move(type), {}, std::move(context));
}

MobrelDecodingError MobrelDecodingError::valueNotFound(std::string type, Context context) {
    return MobrelDecodingError(Kind::valueNotFound, std::move(type), {}, std::move(context));
}

// The type name stays empty here, as the key does in the two factories above; `reportLines` reads
// only the member that its kind fills.
MobrelDecodingError MobrelDecodingError::keyNotFound(std::string key, Context context) {
    return MobrelDecodingError(Kind::keyNotFound, {}, std::move(key), std::move(context));
}

MobrelDecodingError MobrelDecodingError::dataCorrupted(Context context) {
    return MobrelDecodingError(Kind::dataCorrupted, {}, {}, std::move(context));
}

std::vector<std::string> MobrelDecodingError::reportLines() const {
    std::vector<std::string> lines;
    const std::string& description = context_.debugDescription;
    switch (kind_) {
        case Kind::typeMismatch:
            lines.push_back(std::string(kPrefix) + "typeMismatch: " + description);
            // Pushed even without an underlying error, so a type mismatch has two lines before its
            // path.
            lines.push_back(context_.underlyingError.value_or("nil"));
            break;
        case Kind::valueNotFound:
            lines.push_back(std::string(kPrefix) + "valueNotFound: No value was found for " + typeName_ + ", " +
                            description);
            break;
        case Kind::keyNotFound:
            lines.push_back(std::string(kPrefix) + "keyNotFound: " + key_ + " was not found, " + description);
            break;
        case Kind::dataCorrupted:
            lines.push_back(std::string(kPrefix) + "dataCorrupted: " + description);
            break;
    }
    // Cleans whole message lines, which covers the description, type name, key and underlying
    // error at once. The path lines join afterwards because `codingPathLines` has already cleaned
    // each key.
    for (auto& line : lines) line = consoleSafe(line);
    for (auto& line : context_.codingPathLines()) lines.push_back(std::move(line));
    return lines;
}

void MobrelDecodingError::report() const {
    for (const auto& line : reportLines()) platform::ConsoleOutput::writeLine(line);
}

}  // namespace mobrel
