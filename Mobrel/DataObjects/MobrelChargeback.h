// A card holder's dispute of one transaction, at "/chargebacks": the
// disputed transaction and its merchant, the amounts, the stage ("cycle",
// one of the names of `MobrelChargebackDisputeState`, kept as plain text),
// the reason, the banks' references and the state of the case.
//
// JSON: "merchant" (a reference: the expanded merchant or its id text,
// required), "txn" (the same for the transaction, but one that reads neither
// way is left absent), twelve texts, five integers, the flags "inactive" and
// "frozen", then the base members.
//
// Written: the texts and integers, null when absent; "merchant" and "txn"
// their ids, left out without one; the flags 1 or 0, left out when absent.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelMerchant;
class MobrelTxn;

class MobrelChargeback : public MobrelBase, public MobrelResource<MobrelChargeback> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelChargeback");

    MobrelChargeback();
    // A reference that carries only the id.
    explicit MobrelChargeback(std::string id);
    ~MobrelChargeback() override;

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelMerchant>& merchant() const { return merchant_; }
    void setMerchant(std::shared_ptr<MobrelMerchant> value) { merchant_ = std::move(value); }
    const std::shared_ptr<MobrelTxn>& txn() const { return txn_; }
    void setTxn(std::shared_ptr<MobrelTxn> value) { txn_ = std::move(value); }
    const std::optional<std::string>& mid() const { return mid_; }
    void setMid(std::optional<std::string> value) { mid_ = std::move(value); }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> value) { description_ = std::move(value); }
    const std::optional<std::int64_t>& total() const { return total_; }
    void setTotal(std::optional<std::int64_t> value) { total_ = value; }
    const std::optional<std::int64_t>& representedTotal() const { return representedTotal_; }
    void setRepresentedTotal(std::optional<std::int64_t> value) { representedTotal_ = value; }
    const std::optional<std::string>& cycle() const { return cycle_; }
    void setCycle(std::optional<std::string> value) { cycle_ = std::move(value); }
    const std::optional<std::string>& currency() const { return currency_; }
    void setCurrency(std::optional<std::string> value) { currency_ = std::move(value); }
    const std::optional<std::string>& platform() const { return platform_; }
    void setPlatform(std::optional<std::string> value) { platform_ = std::move(value); }
    const std::optional<std::string>& ref() const { return ref_; }
    void setRef(std::optional<std::string> value) { ref_ = std::move(value); }
    const std::optional<std::string>& reason() const { return reason_; }
    void setReason(std::optional<std::string> value) { reason_ = std::move(value); }
    const std::optional<std::string>& reasonCode() const { return reasonCode_; }
    void setReasonCode(std::optional<std::string> value) { reasonCode_ = std::move(value); }
    const std::optional<std::int64_t>& issued() const { return issued_; }
    void setIssued(std::optional<std::int64_t> value) { issued_ = value; }
    const std::optional<std::int64_t>& received() const { return received_; }
    void setReceived(std::optional<std::int64_t> value) { received_ = value; }
    const std::optional<std::int64_t>& reply() const { return reply_; }
    void setReply(std::optional<std::int64_t> value) { reply_ = value; }
    const std::optional<std::string>& bankRef() const { return bankRef_; }
    void setBankRef(std::optional<std::string> value) { bankRef_ = std::move(value); }
    const std::optional<std::string>& chargebackRef() const { return chargebackRef_; }
    void setChargebackRef(std::optional<std::string> value) { chargebackRef_ = std::move(value); }
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> value) { status_ = std::move(value); }
    const std::optional<std::string>& lastStatusChange() const { return lastStatusChange_; }
    void setLastStatusChange(std::optional<std::string> value) { lastStatusChange_ = std::move(value); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> value) { inactive_ = value; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> value) { frozen_ = value; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelChargeback> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelChargeback>> writtenMembers();

private:
    [[gnu::noinline]] void decodeOwnMembers(const MobrelJSONReader::Object& container);

    std::shared_ptr<MobrelMerchant> merchant_;
    std::shared_ptr<MobrelTxn> txn_;
    std::optional<std::string> mid_;
    std::optional<std::string> description_;
    std::optional<std::int64_t> total_;
    std::optional<std::int64_t> representedTotal_;
    std::optional<std::string> cycle_;
    std::optional<std::string> currency_;
    std::optional<std::string> platform_;
    std::optional<std::string> ref_;
    std::optional<std::string> reason_;
    std::optional<std::string> reasonCode_;
    std::optional<std::int64_t> issued_;
    std::optional<std::int64_t> received_;
    std::optional<std::int64_t> reply_;
    std::optional<std::string> bankRef_;
    std::optional<std::string> chargebackRef_;
    std::optional<std::string> status_;
    std::optional<std::string> lastStatusChange_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
