/*
 * Turns a settlement batch into a record and back. Reading resolves the merchant, the batch's own
 * members and then the base members from one container, and returns null if it failed; writing
 * goes through a static table of rules.
 */
#include "Mobrel/DataObjects/MobrelBatch.h"

#include "Mobrel/Utility/MobrelDateCoding.h"

#include <array>

namespace mobrel {

MobrelBatch::MobrelBatch(std::string id) { setId(std::move(id)); }

// Returns a reference, so the path is kept in a static string, built on the first call and shared
// by every batch.
const std::string& MobrelBatch::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelBatch> MobrelBatch::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelBatch");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelBatch>();
    record->merchant_ = container->reference<MobrelMerchant>("merchant");
    record->clientRef_ = container->textIfPresent("clientRef");
    record->status_ = container->enumerationIfPresent("status", "MobrelBatchStatus", MobrelBatchStatus::fromRawValue);
    // The day is read as text and parsed apart from the container, so a bad form is no failure:
    // "2024-03-05" gives a date, while "03/05/2024" leaves the member empty and the batch still
    // reads.
    if (const auto text = container->textIfPresent("date"))
        record->date_ = MobrelDateCoding::recordDate(*text, MobrelDateCoding::kDayPattern);
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelBatch>> MobrelBatch::writtenMembers() {
    using R = MobrelBatch;
    using Rule = MobrelWriteRule;
    // Static storage keeps the returned span valid after the call; a local array would leave it
    // dangling.
    static constexpr std::array<MobrelWrittenMember<R>, 6> table{{
        {"merchant", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.merchant_; }},
        {"date", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.date_; }},
        {"status", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.status_); }},
        {"clientRef", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.clientRef_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelBatch::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
