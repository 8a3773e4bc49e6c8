/*
 * Reads and writes the extra-data record by two separate paths: reading fills the fields key by
 * key, while writing goes through a table of members and rules, so a new member must be added to
 * both.
 */
#include "Mobrel/DataObjects/MobrelTxnData.h"

#include "Mobrel/DataObjects/MobrelTxn.h"

#include <array>

namespace mobrel {

MobrelTxnData::MobrelTxnData() = default;
MobrelTxnData::MobrelTxnData(std::string id) { setId(std::move(id)); }
MobrelTxnData::~MobrelTxnData() = default;

const std::string& MobrelTxnData::methodPath() const {
    // Static, so the returned reference outlives the call.
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelTxnData> MobrelTxnData::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelTxnData");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelTxnData>();
    record->txn_ = container->reference<MobrelTxn>("txn");
    record->signature_ = container->textIfPresent("signature");
    // One check after both reads covers either failing, so a half-filled record is dropped.
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelTxnData>> MobrelTxnData::writtenMembers() {
    using R = MobrelTxnData;
    using Rule = MobrelWriteRule;
    // Static, because the returned span only points at the table and would dangle over a local
    // one.
    static constexpr std::array<MobrelWrittenMember<R>, 2> table{{
        {"txn", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.txn_; }},
        {"signature", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.signature_; }},
    }};
    return table;
}

void MobrelTxnData::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
