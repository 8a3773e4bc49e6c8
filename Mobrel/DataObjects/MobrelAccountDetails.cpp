/*
 * Reads and writes the details nested in a bank account. Reading fills a new record from one JSON
 * object and returns it only if no member failed; writing hands a fixed table of names, rules and
 * getters to the shared member writer.
 */
#include "Mobrel/DataObjects/MobrelAccountDetails.h"

#include <array>

namespace mobrel {

std::shared_ptr<MobrelAccountDetails> MobrelAccountDetails::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelAccountDetails");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelAccountDetails>();
    record->number_ = container->textIfPresent("number");
    record->routing_ = container->textIfPresent("routing");
    record->method_ = container->enumerationIfPresent("method", "MobrelAccountMethod", MobrelAccountMethod::fromRawValue);
    // The reads above return no error of their own, so this single check must follow them all: a
    // "method" of 12 has no case and ends here as null.
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelAccountDetails>> MobrelAccountDetails::writtenMembers() {
    using R = MobrelAccountDetails;
    using Rule = MobrelWriteRule;
    static constexpr std::array<MobrelWrittenMember<R>, 3> table{{
        {"method", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.method_); }},
        {"number", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.number_; }},
        {"routing", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.routing_; }},
    }};
    return table;
}

void MobrelAccountDetails::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
