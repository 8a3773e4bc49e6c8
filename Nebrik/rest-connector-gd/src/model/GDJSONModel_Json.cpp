// JSON text to records and back, on nlohmann-json (kept out of the headers).
#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace trovix {

namespace {

using nlohmann::json;

std::optional<platform::Value> toValue(const json& j, int depth) {
    if (depth > GDJSONModel::kMaxJsonDepth) return std::nullopt;
    switch (j.type()) {
        case json::value_t::null: return platform::Value();
        case json::value_t::boolean: return platform::Value(j.get<bool>());
        case json::value_t::number_integer: return platform::Value(j.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            // Whole numbers are signed unless they only fit unsigned.
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return platform::Value(static_cast<std::int64_t>(u));
            return platform::Value(u);
        }
        case json::value_t::number_float: return platform::Value(j.get<double>());
        case json::value_t::string: return platform::Value(j.get_ref<const std::string&>());
        case json::value_t::array: {
            platform::Array array;
            array.reserve(j.size());
            for (const json& e : j) {
                auto v = toValue(e, depth + 1);
                if (!v) return std::nullopt;
                array.push_back(std::move(*v));
            }
            return platform::Value(std::move(array));
        }
        case json::value_t::object: {
            platform::Dictionary object;
            for (auto it = j.begin(); it != j.end(); ++it) {
                auto v = toValue(it.value(), depth + 1);
                if (!v) return std::nullopt;
                object.set(it.key(), std::move(*v));
            }
            return platform::Value(std::move(object));
        }
        default: return std::nullopt;  // binary, discarded
    }
}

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
    // The parser and the tree's destructor do not recurse; the walk into
    // records stops at kMaxJsonDepth.
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return toValue(parsed, 0);
}

std::string GDJSONModel::jsonText(const platform::Value& value) {
    return toJson(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace trovix
