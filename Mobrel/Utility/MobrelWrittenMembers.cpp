/*
 * Writes one table row's value to the JSON writer. The type held in the variant picks the writer
 * call, and the rule then decides between value, null, nested object and nothing.
 */
#include "Mobrel/Utility/MobrelWrittenMembers.h"

namespace mobrel::detail {

void writeMember(MobrelJSONWriter& to, std::string_view key, MobrelWriteRule rule, const MobrelWrittenValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::shared_ptr<const MobrelBase>>) {
                if (!v) return;
                // Only this rule nests a record without an id; under any other rule it still goes
                // to reference.
                if (rule == MobrelWriteRule::referenceIDOrObject && !v->id())
                    to.recordIfPresent(key, v);
                else
                    to.reference(key, v);
            } else if constexpr (std::is_same_v<V, std::optional<bool>>) {
                if (rule == MobrelWriteRule::flag)
                    to.flagIfPresent(key, v);
                else if (rule == MobrelWriteRule::valueOrNull || v)
                    to.boolean(key, v);
            } else {
                // For text, integers and dates only valueIfPresent is singled out; any other rule
                // passes an absent value on to the writer.
                if (rule == MobrelWriteRule::valueIfPresent && !v) return;
                if constexpr (std::is_same_v<V, std::optional<std::string>>)
                    to.text(key, v);
                else if constexpr (std::is_same_v<V, std::optional<std::int64_t>>)
                    to.integer(key, v);
                else
                    to.date(key, v);
            }
        },
        value);
}

}  // namespace mobrel::detail
