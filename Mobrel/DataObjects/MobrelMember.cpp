/*
 * Reads a member record out of JSON and writes it back by two independent paths. Reading opens the
 * object, fills the fields one at a time and looks once, at the end, at the failure state that the
 * reads share. Writing hands a constant table of name, rule and getter to a shared routine.
 * Nothing ties the two lists together, so a new field needs a line in both, under the same name.
 */
#include "Mobrel/DataObjects/MobrelMember.h"

#include "Mobrel/Utility/MobrelDecimalText.h"

#include <array>

namespace mobrel {

namespace {

// A number, or a text holding one; another text leaves it absent, a value of
// another kind fails the reading.
std::optional<std::int64_t> readDob(const MobrelJSONReader::Object& container) {
    // The integer is only tried: a text here must not count as a failure of the container, or
    // `initFrom` would drop the whole record before the second form got its turn.
    const auto member = container["dob"];
    if (auto number = member.attempt([&] { return member.integer(); })) return number;
    // A missing "dob" ends here as absent. A value that is neither number nor text is recorded as
    // a failure by this call, and `initFrom` finds it in its last check.
    const auto text = container.textIfPresent("dob");
    if (!text) return std::nullopt;
    // "19800115" gives 19800115, while "1980-01-15" gives nothing because of the inner dashes, and
    // the member is still read.
    return decimalInteger(*text);
}

}  // namespace

// Everything but the id stays empty. Encoding such a record gives eighteen nulls and neither a
// merchant nor flags.
MobrelMember::MobrelMember(std::string id) { setId(std::move(id)); }

const std::string& MobrelMember::methodPath() const {
    // Built once and kept for the life of the program, since the caller receives a reference; a
    // local string would dangle.
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelMember> MobrelMember::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelMember");
    // A value that is not an object stops here, before a record is allocated.
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelMember>();
    // A merchant that is missing or does not read does not stop the function; the failure stays in
    // the container while the remaining fields are read.
    record->merchant_ = container->reference<MobrelMerchant>("merchant");
    record->title_ = container->textIfPresent("title");
    record->first_ = container->textIfPresent("first");
    record->middle_ = container->textIfPresent("middle");
    record->last_ = container->textIfPresent("last");
    record->ssn_ = container->textIfPresent("ssn");
    record->dl_ = container->textIfPresent("dl");
    record->dlstate_ = container->textIfPresent("dlstate");
    record->address1_ = container->textIfPresent("address1");
    record->address2_ = container->textIfPresent("address2");
    record->city_ = container->textIfPresent("city");
    record->state_ = container->textIfPresent("state");
    record->zip_ = container->textIfPresent("zip");
    record->country_ = container->textIfPresent("country");
    record->phone_ = container->textIfPresent("phone");
    record->fax_ = container->textIfPresent("fax");
    record->email_ = container->textIfPresent("email");
    record->dob_ = readDob(*container);
    record->ownership_ = container->integerIfPresent("ownership");
    record->primary_ = container->flagIfPresent("primary");
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    // Has to follow the last read, base fields included. One failed field discards the whole
    // record, so callers never see a half-filled member.
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelMember>> MobrelMember::writtenMembers() {
    using R = MobrelMember;
    using Rule = MobrelWriteRule;
    // Static storage keeps the returned span valid after the call. The lambdas capture nothing and
    // take the record as an argument, so one constant table serves every member. The size is
    // spelled out: adding a row means raising 22.
    static constexpr std::array<MobrelWrittenMember<R>, 22> table{{
        {"merchant", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.merchant_; }},
        {"title", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.title_; }},
        {"first", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.first_; }},
        {"middle", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.middle_; }},
        {"last", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.last_; }},
        {"ssn", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.ssn_; }},
        {"dob", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.dob_; }},
        {"dl", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.dl_; }},
        {"dlstate", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.dlstate_; }},
        {"ownership", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.ownership_; }},
        {"address1", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.address1_; }},
        {"address2", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.address2_; }},
        {"city", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.city_; }},
        {"state", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.state_; }},
        {"zip", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.zip_; }},
        {"country", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.country_; }},
        {"phone", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.phone_; }},
        {"fax", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.fax_; }},
        {"email", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.email_; }},
        {"primary", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.primary_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelMember::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
