/*
 * Reads a fund from JSON and writes it through a table of names, rules and getters. An expanded
 * entity brings its own login with it, so one fund can carry a chain of records, yet encoding
 * reduces the entity to its id. A failure in reading gives null instead of a partly filled fund.
 */
#include "Mobrel/DataObjects/MobrelFund.h"

#include <array>

namespace mobrel {

MobrelFund::MobrelFund(std::string id) { setId(std::move(id)); }

const std::string& MobrelFund::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelFund> MobrelFund::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelFund");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelFund>();
    record->entity_ = container->reference<MobrelEntity>("entity");
    record->currency_ = container->textIfPresent("currency");
    // A text, unlike the three amounts below, so a JSON number here fails the reading.
    record->pending_ = container->textIfPresent("pending");
    record->available_ = container->integerIfPresent("available");
    record->reserved_ = container->integerIfPresent("reserved");
    record->total_ = container->integerIfPresent("total");
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelFund>> MobrelFund::writtenMembers() {
    using R = MobrelFund;
    using Rule = MobrelWriteRule;
    // With only currency "USD" and reserved 500 set, those two are written with their values,
    // pending, available and total as null, and entity and both flags not at all.
    static constexpr std::array<MobrelWrittenMember<R>, 8> table{{
        {"entity", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.entity_; }},
        {"currency", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.currency_; }},
        {"reserved", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.reserved_; }},
        {"pending", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.pending_; }},
        {"available", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.available_; }},
        {"total", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.total_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelFund::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
