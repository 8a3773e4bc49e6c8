/*
 * Builds the JSON form of a transaction from one constant table of 58 rows. Each row ties a member
 * name to a getter and to a rule that decides what is sent when the value is absent. `encode`
 * hands the record and this table to the shared `writeMembers`, so a change to what is sent is a
 * change to a row. The related records are included here because the getters pass on pointers to
 * them.
 */
#include "Mobrel/DataObjects/MobrelTxn.h"

#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxnData.h"

#include <array>

namespace mobrel {

// The constructors and the destructor are defined here, below the includes of the batch, merchant,
// payment, subscription and data records, so those types are complete where a transaction is built
// and destroyed.
MobrelTxn::MobrelTxn() = default;
// Sets the id and leaves everything else absent. That is enough for a transaction that another one
// names as `fortxn` or `fromtxn`, since those rows send the id alone.
MobrelTxn::MobrelTxn(std::string id) { setId(std::move(id)); }
MobrelTxn::~MobrelTxn() = default;

// The table of resource paths holds a view, while this method must return a string reference, so
// the text is copied once into a static and shared by later calls.
const std::string& MobrelTxn::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

// Returns a view of a static table, so the span stays valid for the whole run and calls cost no
// copying. The getters capture nothing and take the record as an argument, which lets one table
// serve every transaction.
std::span<const MobrelWrittenMember<MobrelTxn>> MobrelTxn::writtenMembers() {
    using R = MobrelTxn;
    using Rule = MobrelWriteRule;
    // The rule matters most for unset fields. The 37 `valueOrNull` rows send null, so a
    // transaction with only `total` set to 1000 sends that number and 36 nulls. The nine flags and
    // the five `valueIfPresent` rows are left out instead: `descriptor`, and the enumerations
    // `type`, `origin`, `status` and `reserved`, which `rawValueOf` turns into integers. Five
    // references go out as an id or not at all, while `txnData` and `payment` have a rule that
    // also allows the object itself. Note that `descriptor` differs here from a subscription,
    // where an absent one is sent as null.
    static constexpr std::array<MobrelWrittenMember<R>, 58> table{{
        {"ipCreated", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.ipCreated_; }},
        {"ipModified", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.ipModified_; }},
        {"merchant", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.merchant_; }},
        {"token", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.token_; }},
        {"fortxn", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.fortxn_; }},
        {"fromtxn", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.fromtxn_; }},
        {"batch", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.batch_; }},
        {"subscription", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.subscription_; }},
        {"type", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.type_); }},
        {"expiration", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.expiration_; }},
        {"currency", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.currency_; }},
        {"authDate", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.authDate_; }},
        {"authCode", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.authCode_; }},
        {"captured", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.captured_; }},
        {"settled", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.settled_; }},
        {"settledCurrency", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.settledCurrency_; }},
        {"settledTotal", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.settledTotal_; }},
        {"allowPartial", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.allowPartial_; }},
        {"order", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.order_; }},
        {"description", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.description_; }},
        {"descriptor", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return r.descriptor_; }},
        {"terminal", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.terminal_; }},
        {"terminalCapability", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.terminalCapability_; }},
        {"entryMode", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.entryMode_; }},
        {"origin", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.origin_); }},
        {"tax", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.tax_; }},
        {"total", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.total_; }},
        {"cashback", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.cashback_; }},
        {"authorization", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.authorization_; }},
        {"approved", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.approved_; }},
        {"cvv", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.cvv_; }},
        {"swiped", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.swiped_; }},
        {"emv", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.emv_; }},
        {"signature", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.signature_; }},
        {"txnData", Rule::referenceIDOrObject, [](const R& r) -> MobrelWrittenValue { return r.txnData_; }},
        {"payment", Rule::referenceIDOrObject, [](const R& r) -> MobrelWrittenValue { return r.payment_; }},
        {"unattended", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.unattended_; }},
        {"clientIp", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.clientIp_; }},
        {"first", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.first_; }},
        {"middle", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.middle_; }},
        {"last", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.last_; }},
        {"company", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.company_; }},
        {"email", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.email_; }},
        {"address1", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.address1_; }},
        {"address2", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.address2_; }},
        {"city", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.city_; }},
        {"state", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.state_; }},
        {"zip", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.zip_; }},
        {"country", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.country_; }},
        {"phone", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.phone_; }},
        {"status", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.status_); }},
        {"refunded", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.refunded_; }},
        {"reserved", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.reserved_); }},
        {"misused", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.misused_; }},
        {"checkStage", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.checkStage_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
        {"imported", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.imported_; }},
    }};
    return table;
}

// Writes the table's members only. The id has no row, so a transaction that carries one does not
// send it through this table.
void MobrelTxn::encode(MobrelJSONWriter& to) const { writeMembers(*this, to, writtenMembers()); }

}  // namespace mobrel
