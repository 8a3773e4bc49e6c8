/*
 * Converts subscriptions between JSON and shared records. The plan may arrive expanded, with its
 * merchant nested inside, but it is written back as an id alone, so reading can build several
 * records where writing stays flat. The members written, and what happens to absent ones, are set
 * by a constant table.
 */
#include "Mobrel/DataObjects/MobrelSubscription.h"

#include <array>

namespace mobrel {

MobrelSubscription::MobrelSubscription(std::string id) { setId(std::move(id)); }

// Returns a reference, so the text is held in a static that lives until the program ends.
const std::string& MobrelSubscription::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelSubscription> MobrelSubscription::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelSubscription");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelSubscription>();
    // A plan given as an object is read as a full record, and a failure inside it fails the
    // subscription too; a plan given as text becomes a record with only an id.
    record->plan_ = container->reference<MobrelPlan>("plan");
    record->descriptor_ = container->textIfPresent("descriptor");
    record->start_ = container->integerIfPresent("start");
    record->finish_ = container->integerIfPresent("finish");
    record->tax_ = container->integerIfPresent("tax");
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    // Absent integers and flags are no failure and stay empty; a failed read of any member above
    // ends here with null.
    if (container->failed()) return nullptr;
    return record;
}

// The rows stand in another order than the reads in `initFrom`; members are matched by name, so a
// new one needs both a read there and a row here.
std::span<const MobrelWrittenMember<MobrelSubscription>> MobrelSubscription::writtenMembers() {
    using R = MobrelSubscription;
    using Rule = MobrelWriteRule;
    static constexpr std::array<MobrelWrittenMember<R>, 7> table{{
        {"plan", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.plan_; }},
        {"start", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.start_; }},
        {"finish", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.finish_; }},
        {"tax", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.tax_; }},
        {"descriptor", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.descriptor_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelSubscription::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
