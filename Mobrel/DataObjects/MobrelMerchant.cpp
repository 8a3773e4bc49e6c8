/*
 * Reads and writes a merchant with direct calls for each field, without a table. Reading goes
 * through the entity, then the own members, then the base, all on one container whose failure
 * state decides at the end whether the record is returned.
 */
#include "Mobrel/DataObjects/MobrelMerchant.h"

#include "Mobrel/Utility/MobrelDateCoding.h"

namespace mobrel {

MobrelMerchant::MobrelMerchant(std::string id) { setId(std::move(id)); }

const std::string& MobrelMerchant::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelMerchant> MobrelMerchant::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelMerchant");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelMerchant>();
    record->entity_ = container->reference<MobrelEntity>("entity");
    // Returns nothing: problems inside it show only through `failed()` on the same container, so
    // that check must stay below both decode calls.
    record->decodeOwnMembers(*container);
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

void MobrelMerchant::decodeOwnMembers(const MobrelJSONReader::Object& container) {
    dba_ = container.textIfPresent("dba");
    amex_ = container.textIfPresent("amex");
    discover_ = container.textIfPresent("discover");
    mcc_ = container.textIfPresent("mcc");
    established_ = container.integerIfPresent("established");
    annualCCSales_ = container.integerIfPresent("annualCCSales");
    avgTicket_ = container.integerIfPresent("avgTicket");
    boarded_ = container.integerIfPresent("boarded");
    tcVersion_ = container.integerIfPresent("tcVersion");
    // `fromRawValue` decides what is accepted: 4 becomes denied, 5 has no case and makes the whole
    // merchant fail.
    status_ = container.enumerationIfPresent("status", "MobrelMerchantStatus", MobrelMerchantStatus::fromRawValue);
    tnStatus_ = container.enumerationIfPresent("tnStatus", "MobrelTaxIDStatus", MobrelTaxIDStatus::fromRawValue);
    // Unlike the enumerations, a text that does not parse is no failure: "2024-03-05 14:07:09"
    // sets the date, "2024-03-05" leaves it empty and reading goes on.
    if (const auto text = container.textIfPresent("lastActivity")) lastActivity_ = MobrelDateCoding::recordDate(*text);
    newMerchant_ = container.flagIfPresent("new");
    inactive_ = container.flagIfPresent("inactive");
    frozen_ = container.flagIfPresent("frozen");
}

void MobrelMerchant::encode(MobrelJSONWriter& to) const {
    to.reference("entity", entity_);
    to.text("dba", dba_);
    to.boolean("new", newMerchant_);
    to.integer("established", established_);
    to.integer("annualCCSales", annualCCSales_);
    to.integer("avgTicket", avgTicket_);
    to.text("amex", amex_);
    to.text("discover", discover_);
    to.text("mcc", mcc_);
    // The test guards the dereference, and naming the optional type gives both branches a common
    // type, without which this would not compile. Denied goes out as 4, an empty status as null.
    to.integer("status", status_ ? std::optional<std::int64_t>(status_->rawValue()) : std::nullopt);
    to.integer("boarded", boarded_);
    to.integer("tnStatus", tnStatus_ ? std::optional<std::int64_t>(tnStatus_->rawValue()) : std::nullopt);
    to.integer("tcVersion", tcVersion_);
    to.flagIfPresent("inactive", inactive_);
    to.flagIfPresent("frozen", frozen_);
}

}  // namespace mobrel
