// The members a record writes, as a table: one row per JSON key, with the
// rule that says how the member goes out and a getter for its value. A
// record's `encode` is `writeMembers` over its table, so the key set it
// writes can be read off the table alone.
//
// Rules:
//   - `valueOrNull`: the value, or null when absent;
//   - `valueIfPresent`: the value, left out when absent;
//   - `flag`: 1 or 0, left out when absent;
//   - `referenceID`: the referenced record's id text, left out when the
//     reference or its id is absent;
//   - `referenceIDOrObject`: the id text when the referenced record has one,
//     else the record as a nested object by its own writer; left out when
//     the reference is absent.
// Enumerations go out as their raw value (an integer).
//
// Tables are constant; any thread may read them.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/Utility/MobrelJSONWriter.h"

#include "Platform/Text/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace mobrel {

enum class MobrelWriteRule { valueOrNull, valueIfPresent, flag, referenceID, referenceIDOrObject };

using MobrelWrittenValue = std::variant<std::optional<std::string>, std::optional<std::int64_t>,
                                        std::optional<platform::Date>, std::optional<bool>,
                                        std::shared_ptr<const MobrelBase>>;

template <class Record>
struct MobrelWrittenMember {
    std::string_view key;
    MobrelWriteRule rule;
    MobrelWrittenValue (*value)(const Record&);
};

// The raw value of an optional enumeration, for a getter.
template <class Enumeration>
std::optional<std::int64_t> rawValueOf(const std::optional<Enumeration>& value) {
    if (!value) return std::nullopt;
    return value->rawValue();
}

namespace detail {

void writeMember(MobrelJSONWriter& to, std::string_view key, MobrelWriteRule rule, const MobrelWrittenValue& value);

}  // namespace detail

template <class Record>
void writeMembers(const Record& record, MobrelJSONWriter& to, std::span<const MobrelWrittenMember<Record>> table) {
    for (const auto& member : table) detail::writeMember(to, member.key, member.rule, member.value(record));
}

}  // namespace mobrel
