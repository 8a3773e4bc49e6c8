/*
 * Turns a card dispute into a record and back. Reading takes the two references first, then the
 * flat members through a helper, then the base members, all from one container whose failure state
 * decides between the record and null. Writing does not mirror that path: it follows a static
 * table in which each row names the JSON key, the rule for an absent value and the getter.
 */
#include "Mobrel/DataObjects/MobrelChargeback.h"

#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelTxn.h"

#include <array>

namespace mobrel {

MobrelChargeback::MobrelChargeback() = default;
// Sets nothing but the id. Encoding such a record gives 17 nulls, one for each text and integer,
// and no id, since the table has no row for it; it serves to be referred to, not to be sent as a
// body.
MobrelChargeback::MobrelChargeback(std::string id) { setId(std::move(id)); }
MobrelChargeback::~MobrelChargeback() = default;

const std::string& MobrelChargeback::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelChargeback> MobrelChargeback::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelChargeback");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelChargeback>();
    record->merchant_ = container->reference<MobrelMerchant>("merchant");
    // Unlike the merchant above, a transaction that reads neither as an object nor as an id does
    // not fail the chargeback; `txn()` is then null, so callers must test it.
    record->txn_ = container->referenceOrAbsent<MobrelTxn>("txn");
    record->decodeOwnMembers(*container);
    record->decodeBaseFields(*container);
    // Must come after the references, the helper and the base members, because each of them
    // reports its failure only through the container.
    if (container->failed()) return nullptr;
    return record;
}

// Fills this record in place and leaves any failure in the container for `initFrom` to check. The
// members don't depend on each other, so their order here is free.
void MobrelChargeback::decodeOwnMembers(const MobrelJSONReader::Object& container) {
    mid_ = container.textIfPresent("mid");
    description_ = container.textIfPresent("description");
    cycle_ = container.textIfPresent("cycle");
    currency_ = container.textIfPresent("currency");
    platform_ = container.textIfPresent("platform");
    ref_ = container.textIfPresent("ref");
    reason_ = container.textIfPresent("reason");
    reasonCode_ = container.textIfPresent("reasonCode");
    bankRef_ = container.textIfPresent("bankRef");
    chargebackRef_ = container.textIfPresent("chargebackRef");
    // Kept as plain text, not matched against a list of cases as a batch's status is, so an
    // unfamiliar state still reads and is written back unchanged.
    status_ = container.textIfPresent("status");
    lastStatusChange_ = container.textIfPresent("lastStatusChange");
    total_ = container.integerIfPresent("total");
    representedTotal_ = container.integerIfPresent("representedTotal");
    issued_ = container.integerIfPresent("issued");
    received_ = container.integerIfPresent("received");
    reply_ = container.integerIfPresent("reply");
    // The flags have three states: an absent one stays empty, distinct from false, and the write
    // table then leaves it out.
    inactive_ = container.flagIfPresent("inactive");
    frozen_ = container.flagIfPresent("frozen");
}

std::span<const MobrelWrittenMember<MobrelChargeback>> MobrelChargeback::writtenMembers() {
    using R = MobrelChargeback;
    using Rule = MobrelWriteRule;
    // The size must match the rows: too small does not compile, while too large adds blank rows
    // without a getter. A new member needs a row here as well as a read above, or it is read but
    // never sent.
    static constexpr std::array<MobrelWrittenMember<R>, 21> table{{
        {"merchant", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.merchant_; }},
        {"txn", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.txn_; }},
        {"mid", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.mid_; }},
        {"description", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.description_; }},
        {"total", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.total_; }},
        {"representedTotal", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.representedTotal_; }},
        {"cycle", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.cycle_; }},
        {"currency", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.currency_; }},
        {"platform", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.platform_; }},
        {"ref", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.ref_; }},
        {"reason", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.reason_; }},
        {"reasonCode", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.reasonCode_; }},
        {"issued", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.issued_; }},
        {"received", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.received_; }},
        {"reply", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.reply_; }},
        {"bankRef", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.bankRef_; }},
        {"chargebackRef", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.chargebackRef_; }},
        {"status", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.status_; }},
        {"lastStatusChange", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.lastStatusChange_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelChargeback::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
