/*
 * Builds a JSON document in memory as a stack of open objects and turns it into bytes at the end.
 * Member calls reach the innermost object through Impl::set; beginObject pushes a new one and
 * endObject folds it into the one below, so the two must be paired before finish() writes the
 * bottom object. The first error is kept in Impl: later calls still run, but finish() then answers
 * the error without data.
 */
#include "Mobrel/Utility/MobrelJSONWriter.h"

#include "Mobrel/Utility/MobrelDateCoding.h"

#include "Platform/Records/Utf8.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace mobrel {

using Json = nlohmann::ordered_json;

struct MobrelJSONWriter::Impl {
    // The objects being written, innermost last, each with its key.
    std::vector<std::pair<std::string, Json>> open{{std::string(), Json::object()}};
    // Made for the first date and reused, so that the dates of one document share the same
    // settings.
    std::optional<platform::DateFormatter> dates;
    std::optional<std::string> error;

    // The ordered JSON type keeps insertion order. Setting a key again replaces its value in the
    // original place.
    void set(std::string_view key, Json value) { open.back().second[std::string(key)] = std::move(value); }

    Json textValue(const std::string& text) {
        // The text is stored even when invalid; finish() returns the error before dump(), which
        // throws on such text.
        if (!platform::isValidUtf8(text) && !error) error = "A text is not valid UTF-8.";
        return text;
    }

    Json dateValue(const platform::Date& date) {
        // Catches NaN and infinities. The null is only a placeholder, since finish() will answer
        // the error.
        if (!std::isfinite(date.timeIntervalSince1970())) {
            if (!error) error = "A date is not a finite number.";
            return nullptr;
        }
        if (!dates) dates = MobrelDateCoding::uploadFormatter();
        return dates->stringFromDate(date);
    }
};

MobrelJSONWriter::MobrelJSONWriter() : impl_(std::make_unique<Impl>()) {}
MobrelJSONWriter::~MobrelJSONWriter() = default;

void MobrelJSONWriter::null(std::string_view key) { impl_->set(key, nullptr); }

void MobrelJSONWriter::text(std::string_view key, const std::optional<std::string>& value) {
    impl_->set(key, value ? impl_->textValue(*value) : Json(nullptr));
}

void MobrelJSONWriter::integer(std::string_view key, std::optional<std::int64_t> value) {
    impl_->set(key, value ? Json(*value) : Json(nullptr));
}

void MobrelJSONWriter::boolean(std::string_view key, std::optional<bool> value) {
    impl_->set(key, value ? Json(*value) : Json(nullptr));
}

void MobrelJSONWriter::date(std::string_view key, const std::optional<platform::Date>& value) {
    impl_->set(key, value ? impl_->dateValue(*value) : Json(nullptr));
}

void MobrelJSONWriter::flagIfPresent(std::string_view key, std::optional<bool> value) {
    // Writes the number 1 or 0 and not a JSON boolean, matching the reader's flagIfPresent, which
    // refuses booleans.
    if (value) impl_->set(key, *value ? 1 : 0);
}

void MobrelJSONWriter::textIfPresent(std::string_view key, const std::optional<std::string>& value) {
    if (value) text(key, value);
}

void MobrelJSONWriter::dateIfPresent(std::string_view key, const std::optional<platform::Date>& value) {
    if (value) date(key, value);
}

void MobrelJSONWriter::referenceID(std::string_view key, const std::optional<std::string>& id) {
    if (id) text(key, id);
}

void MobrelJSONWriter::beginObject(std::string_view key) { impl_->open.emplace_back(std::string(key), Json::object()); }

void MobrelJSONWriter::endObject() {
    // The entry is moved out before the pop destroys it, and popped before set() so that the
    // parent is innermost again and receives the object under its key.
    auto [key, object] = std::move(impl_->open.back());
    impl_->open.pop_back();
    impl_->set(key, std::move(object));
}

MobrelJSONWriter::Result MobrelJSONWriter::finish() {
    if (impl_->error) return {std::nullopt, impl_->error};
    // Every text was checked as it came, so writing cannot fail.
    const std::string text = impl_->open.front().second.dump(2);
    return {platform::Bytes(text.begin(), text.end()), std::nullopt};
}

}  // namespace mobrel
