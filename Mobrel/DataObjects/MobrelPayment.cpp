/*
 * Reads and writes the payment part of a transaction. Reading fills seven optional fields and then
 * checks the container once; writing runs a table of the same seven names through the shared
 * member writer, under a single rule.
 */
#include "Mobrel/DataObjects/MobrelPayment.h"

#include <array>

namespace mobrel {

// The id stays in memory only: the table below has no row for it, so encoding a payment built this
// way writes no members.
MobrelPayment::MobrelPayment(std::string id) { setId(std::move(id)); }

const std::string& MobrelPayment::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelPayment> MobrelPayment::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelPayment");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelPayment>();
    record->number_ = container->textIfPresent("number");
    record->routing_ = container->textIfPresent("routing");
    record->track_ = container->textIfPresent("track");
    record->ksn_ = container->textIfPresent("ksn");
    record->encrypted_ = container->textIfPresent("encrypted");
    record->cvv_ = container->integerIfPresent("cvv");
    record->method_ = container->enumerationIfPresent("method", "MobrelPaymentMethod", MobrelPaymentMethod::fromRawValue);
    // No field is required, so an empty object gives an empty payment. Only a value that is
    // present but does not read, such as a method number without a case, leads to null.
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelPayment>> MobrelPayment::writtenMembers() {
    using R = MobrelPayment;
    using Rule = MobrelWriteRule;
    // One rule throughout, so the fields in use shape the output: a payment with just a number and
    // a method writes two members. `method_` is an enumeration and passes through `rawValueOf` to
    // go out as its number.
    static constexpr std::array<MobrelWrittenMember<R>, 7> table{{
        {"number", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.number_; }},
        {"routing", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.routing_; }},
        {"track", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.track_; }},
        {"ksn", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.ksn_; }},
        {"encrypted", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.encrypted_; }},
        {"cvv", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.cvv_; }},
        {"method", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.method_); }},
    }};
    return table;
}

void MobrelPayment::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
