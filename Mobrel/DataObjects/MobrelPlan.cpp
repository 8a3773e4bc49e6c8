/*
 * Turns a JSON object into a shared plan record and writes such a record back as JSON. Reading
 * takes each member through one container and looks at its failure state once, at the end, so a
 * caller gets a fully read plan or null. Writing goes through a constant table that gives each
 * member's name, its rule for absent values and a getter.
 */
#include "Mobrel/DataObjects/MobrelPlan.h"

#include <array>

namespace mobrel {

MobrelPlan::MobrelPlan(std::string id) { setId(std::move(id)); }

// The static string is built from the constant on the first call and kept, since the caller
// receives a reference that has to outlive the call.
const std::string& MobrelPlan::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelPlan> MobrelPlan::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelPlan");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelPlan>();
    record->merchant_ = container->reference<MobrelMerchant>("merchant");
    record->name_ = container->textIfPresent("name");
    record->description_ = container->textIfPresent("description");
    record->scheduleFactor_ = container->integerIfPresent("scheduleFactor");
    record->amount_ = container->integerIfPresent("amount");
    // The raw number goes through `fromRawValue`: 3 becomes `monthly`, while 5 has no case and
    // makes the whole plan fail, unlike an absent schedule, which stays empty.
    record->schedule_ = container->enumerationIfPresent("schedule", "MobrelPlanSchedule", MobrelPlanSchedule::fromRawValue);
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    // The reads above do not stop at a failure, so this check must come after the last of them; it
    // drops a half-filled record.
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelPlan>> MobrelPlan::writtenMembers() {
    using R = MobrelPlan;
    using Rule = MobrelWriteRule;
    // The count is part of the type: a ninth row does not compile until it is raised. The getters
    // read private fields, which they may do because they are written inside a member function.
    static constexpr std::array<MobrelWrittenMember<R>, 8> table{{
        {"merchant", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.merchant_; }},
        {"name", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.name_; }},
        {"description", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.description_; }},
        {"schedule", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.schedule_); }},
        {"scheduleFactor", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.scheduleFactor_; }},
        {"amount", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.amount_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelPlan::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
