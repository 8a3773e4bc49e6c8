/*
 * Reads a customer from JSON and writes it back. Reading goes member by member through one
 * container, whose failure state is asked once at the end. Writing is driven by a table that pairs
 * each JSON name with a rule and a getter. The two lists are separate, so a new member that is
 * both read and written needs an entry in each.
 */
#include "Mobrel/DataObjects/MobrelCustomer.h"

#include <array>

namespace mobrel {

// Sets the id through the base and leaves everything else absent, which is enough for another
// record to point at this customer.
MobrelCustomer::MobrelCustomer(std::string id) { setId(std::move(id)); }

const std::string& MobrelCustomer::methodPath() const {
    // Built on the first call and kept, because the caller gets a reference; a string local to the
    // call would be gone on return.
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelCustomer> MobrelCustomer::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelCustomer");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelCustomer>();
    record->login_ = container->reference<MobrelLogin>("login");
    record->merchant_ = container->reference<MobrelMerchant>("merchant");
    record->first_ = container->textIfPresent("first");
    record->middle_ = container->textIfPresent("middle");
    record->last_ = container->textIfPresent("last");
    record->company_ = container->textIfPresent("company");
    record->email_ = container->textIfPresent("email");
    record->fax_ = container->textIfPresent("fax");
    record->phone_ = container->textIfPresent("phone");
    record->country_ = container->textIfPresent("country");
    record->zip_ = container->textIfPresent("zip");
    record->state_ = container->textIfPresent("state");
    record->city_ = container->textIfPresent("city");
    record->address1_ = container->textIfPresent("address1");
    record->address2_ = container->textIfPresent("address2");
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    // The base members are read before the check below, so a failure in them discards the record
    // too.
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelCustomer>> MobrelCustomer::writtenMembers() {
    using R = MobrelCustomer;
    using Rule = MobrelWriteRule;
    // Two references, thirteen texts and two flags make the 17; one entry more than the size does
    // not compile. With only first set to "Ana", the texts go out as "Ana" and twelve nulls, while
    // both references and both flags are left out.
    static constexpr std::array<MobrelWrittenMember<R>, 17> table{{
        {"login", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.login_; }},
        {"merchant", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.merchant_; }},
        {"first", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.first_; }},
        {"middle", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.middle_; }},
        {"last", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.last_; }},
        {"company", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.company_; }},
        {"email", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.email_; }},
        {"fax", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.fax_; }},
        {"phone", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.phone_; }},
        {"country", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.country_; }},
        {"zip", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.zip_; }},
        {"state", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.state_; }},
        {"city", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.city_; }},
        {"address1", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.address1_; }},
        {"address2", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.address2_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    // The span points into static storage, so it stays valid after the return.
    return table;
}

void MobrelCustomer::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
