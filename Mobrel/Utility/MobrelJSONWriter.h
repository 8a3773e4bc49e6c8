// The JSON writer of the platform's request bodies, shared by every resource
// record. A record writes its members into the object being written, one
// call per member; the writer keeps them in the order written and tells a
// member written as null from one left out:
//   - `text`, `integer`, `date`: the value, or null when absent;
//   - `flagIfPresent`: 1 or 0, left out when absent;
//   - `reference`: the referenced record's id as text, left out when the
//     reference or its id is absent;
//   - `record`: a whole record as a nested object, by its own writer.
// Dates are written as "yyyy-MM-dd HH:mm:ss.SSSS" in the device's locale,
// calendar and time zone as they are when the first date is written.
//
// `finish()` answers the document pretty-printed (UTF-8, two blanks per
// level), or the error that stopped it: a text that is not UTF-8, or a date
// that is not a finite number.
//
// Owned by the one writing; one thread at a time.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Text/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mobrel {

class MobrelJSONWriter {
public:
    struct Result {
        std::optional<platform::Bytes> data;
        std::optional<std::string> error;
    };

    // Ready to write one object.
    MobrelJSONWriter();
    ~MobrelJSONWriter();
    MobrelJSONWriter(const MobrelJSONWriter&) = delete;
    MobrelJSONWriter& operator=(const MobrelJSONWriter&) = delete;

    void null(std::string_view key);
    void text(std::string_view key, const std::optional<std::string>& value);
    void integer(std::string_view key, std::optional<std::int64_t> value);
    void boolean(std::string_view key, std::optional<bool> value);
    void date(std::string_view key, const std::optional<platform::Date>& value);
    void flagIfPresent(std::string_view key, std::optional<bool> value);
    void textIfPresent(std::string_view key, const std::optional<std::string>& value);
    void dateIfPresent(std::string_view key, const std::optional<platform::Date>& value);
    void referenceID(std::string_view key, const std::optional<std::string>& id);

    template <class Record>
    void reference(std::string_view key, const std::shared_ptr<Record>& record) {
        if (record) referenceID(key, record->id());
    }
    // The record by its own writer (`encode(to)`), left out when absent.
    template <class Record>
    void recordIfPresent(std::string_view key, const std::shared_ptr<Record>& record) {
        if (!record) return;
        beginObject(key);
        record->encode(*this);
        endObject();
    }

    Result finish();

    // Writes one record (`encode()`): its own writer into a fresh document.
    template <class Record>
    static Result encode(const Record& record) {
        MobrelJSONWriter writer;
        record.encode(writer);
        return writer.finish();
    }

private:
    void beginObject(std::string_view key);
    void endObject();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mobrel
