// JSON text to records and back, on nlohmann-json (kept out of the headers).
#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace trovix {

namespace {

using nlohmann::json;

// Builds the records straight from the parser's events, without a JSON tree
// in between; the texts move from the parser into the records. A value
// nested deeper than kMaxJsonDepth (the root is at depth 0) stops the parse.
class RecordBuilder final : public nlohmann::json_sax<json> {
public:
    std::optional<platform::Value> result;

    bool null() override { return add(platform::Value()); }
    bool boolean(bool value) override { return add(platform::Value(value)); }
    bool number_integer(number_integer_t value) override { return add(platform::Value(std::int64_t{value})); }
    bool number_unsigned(number_unsigned_t value) override {
        // Whole numbers are signed unless they only fit unsigned.
        if (value <= static_cast<std::uint64_t>(INT64_MAX)) return add(platform::Value(static_cast<std::int64_t>(value)));
        return add(platform::Value(std::uint64_t{value}));
    }
    bool number_float(number_float_t value, const string_t&) override { return add(platform::Value(double{value})); }
    bool string(string_t& value) override { return add(platform::Value(std::move(value))); }
    bool binary(binary_t&) override { return false; }  // not in JSON text

    bool start_object(std::size_t) override {
        if (!canNest()) return false;
        frames_.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    bool key(string_t& value) override {
        frames_.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (!canNest()) return false;
        frames_.push_back(Frame{false, {}, {}, {}});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Frame {
        bool isObject;
        platform::Dictionary object;
        platform::Array array;
        std::string key;
    };

    // A container opened now holds values one level deeper than itself.
    bool canNest() const { return static_cast<int>(frames_.size()) <= GDJSONModel::kMaxJsonDepth; }

    bool add(platform::Value value) {
        if (frames_.empty()) {
            result = std::move(value);
            return true;
        }
        if (static_cast<int>(frames_.size()) > GDJSONModel::kMaxJsonDepth) return false;
        Frame& top = frames_.back();
        if (top.isObject) {
            top.object.set(top.key, std::move(value));
        } else {
            top.array.push_back(std::move(value));
        }
        return true;
    }

    bool close() {
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        return add(done.isObject ? platform::Value(std::move(done.object)) : platform::Value(std::move(done.array)));
    }

    std::vector<Frame> frames_;
};

json toJson(const platform::Value& v) {
    switch (v.type()) {
        case platform::ValueType::Null: return nullptr;
        case platform::ValueType::Bool: return *v.ifBool();
        case platform::ValueType::Signed: return *v.ifSigned();
        case platform::ValueType::Unsigned: return *v.ifUnsigned();
        case platform::ValueType::Double: return *v.ifDouble();
        case platform::ValueType::Text: return *v.ifText();
        case platform::ValueType::Array: {
            json a = json::array();
            for (const auto& e : *v.ifArray()) a.push_back(toJson(e));
            return a;
        }
        case platform::ValueType::Dictionary: {
            json o = json::object();
            for (const auto& [key, value] : *v.ifDictionary()) o[key] = toJson(value);
            return o;
        }
        case platform::ValueType::Object: {
            if (auto model = v.objectAs<GDJSONModel>()) return toJson(platform::Value(model->serialize()));
            return nullptr;
        }
        default: return nullptr;  // bytes and dates do not travel as wire values
    }
}

}  // namespace

std::optional<platform::Value> GDJSONModel::parseJsonText(const std::string& text) {
    // The parser does not recurse; the records stop at kMaxJsonDepth.
    RecordBuilder builder;
    if (!json::sax_parse(text, &builder) || !builder.result) return std::nullopt;
    return std::move(builder.result);
}

std::string GDJSONModel::jsonText(const platform::Value& value) {
    return toJson(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace trovix
