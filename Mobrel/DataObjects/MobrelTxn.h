// A card or eCheck transaction of the platform, at "/txns": its amounts, its
// card holder and address, its state, and its links to the merchant, the
// payment, the batch, the subscription, the transaction data and to other
// transactions ("fortxn", for a refund the refunded transaction, and
// "fromtxn"). Amounts are integers in hundredths of the currency unit.
//
// JSON, one key per member, named as the member. Read:
//   - texts, integers and flags strictly (a flag is an integer, true when
//     greater than 0); "captured" by the answer's date forms;
//   - references: the expanded record if it reads, else an id text; one that
//     reads neither way is left absent and never fails the transaction, so
//     "fortxn" and "fromtxn" nest as deep as the document does (which the
//     reader bounds);
//   - "type" and "origin" by raw value only (a number of no case fails);
//   - "status" and "reserved" by raw value or as numeric text (a text of no
//     case, or no number, leaves them absent);
//   - "approved" an integer or numeric text; "terminalCapability" and
//     "entryMode" a text or an integer (kept as its decimal text);
//   - then the base members.
// Written (the table of `writtenMembers`): the 27 texts but "descriptor",
// the nine integers and "captured" always, null when absent; "descriptor",
// the enumerations (raw values), the flags (1 or 0) and the references (id
// text) only when present; a payment or transaction data without an id goes
// out as its own nested object. The base members are never written.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/DataObjects/MobrelTxnOrigin.h"
#include "Mobrel/DataObjects/MobrelTxnReserved.h"
#include "Mobrel/DataObjects/MobrelTxnStatus.h"
#include "Mobrel/DataObjects/MobrelTxnType.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include "Platform/Text/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelBatch;
class MobrelMerchant;
class MobrelPayment;
class MobrelSubscription;
class MobrelTxnData;

class MobrelTxn : public MobrelBase, public MobrelResource<MobrelTxn> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelTxn");

    MobrelTxn();
    // A reference that carries only the id.
    explicit MobrelTxn(std::string id);
    ~MobrelTxn() override;

    const std::string& methodPath() const override;

    const std::optional<std::string>& ipCreated() const { return ipCreated_; }
    void setIpCreated(std::optional<std::string> value) { ipCreated_ = std::move(value); }
    const std::optional<std::string>& ipModified() const { return ipModified_; }
    void setIpModified(std::optional<std::string> value) { ipModified_ = std::move(value); }
    const std::shared_ptr<MobrelMerchant>& merchant() const { return merchant_; }
    void setMerchant(std::shared_ptr<MobrelMerchant> value) { merchant_ = std::move(value); }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(std::optional<std::string> value) { token_ = std::move(value); }
    const std::shared_ptr<MobrelTxn>& fortxn() const { return fortxn_; }
    void setFortxn(std::shared_ptr<MobrelTxn> value) { fortxn_ = std::move(value); }
    const std::shared_ptr<MobrelTxn>& fromtxn() const { return fromtxn_; }
    void setFromtxn(std::shared_ptr<MobrelTxn> value) { fromtxn_ = std::move(value); }
    const std::shared_ptr<MobrelBatch>& batch() const { return batch_; }
    void setBatch(std::shared_ptr<MobrelBatch> value) { batch_ = std::move(value); }
    const std::shared_ptr<MobrelSubscription>& subscription() const { return subscription_; }
    void setSubscription(std::shared_ptr<MobrelSubscription> value) { subscription_ = std::move(value); }
    const std::optional<MobrelTxnType>& type() const { return type_; }
    void setType(std::optional<MobrelTxnType> value) { type_ = value; }
    const std::optional<std::string>& expiration() const { return expiration_; }
    void setExpiration(std::optional<std::string> value) { expiration_ = std::move(value); }
    const std::optional<std::string>& currency() const { return currency_; }
    void setCurrency(std::optional<std::string> value) { currency_ = std::move(value); }
    const std::optional<std::int64_t>& authDate() const { return authDate_; }
    void setAuthDate(std::optional<std::int64_t> value) { authDate_ = value; }
    const std::optional<std::string>& authCode() const { return authCode_; }
    void setAuthCode(std::optional<std::string> value) { authCode_ = std::move(value); }
    const std::optional<platform::Date>& captured() const { return captured_; }
    void setCaptured(std::optional<platform::Date> value) { captured_ = std::move(value); }
    const std::optional<std::int64_t>& settled() const { return settled_; }
    void setSettled(std::optional<std::int64_t> value) { settled_ = value; }
    const std::optional<std::string>& settledCurrency() const { return settledCurrency_; }
    void setSettledCurrency(std::optional<std::string> value) { settledCurrency_ = std::move(value); }
    const std::optional<std::int64_t>& settledTotal() const { return settledTotal_; }
    void setSettledTotal(std::optional<std::int64_t> value) { settledTotal_ = value; }
    const std::optional<bool>& allowPartial() const { return allowPartial_; }
    void setAllowPartial(std::optional<bool> value) { allowPartial_ = value; }
    const std::optional<std::string>& order() const { return order_; }
    void setOrder(std::optional<std::string> value) { order_ = std::move(value); }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> value) { description_ = std::move(value); }
    const std::optional<std::string>& descriptor() const { return descriptor_; }
    void setDescriptor(std::optional<std::string> value) { descriptor_ = std::move(value); }
    const std::optional<std::string>& terminal() const { return terminal_; }
    void setTerminal(std::optional<std::string> value) { terminal_ = std::move(value); }
    const std::optional<std::string>& terminalCapability() const { return terminalCapability_; }
    void setTerminalCapability(std::optional<std::string> value) { terminalCapability_ = std::move(value); }
    const std::optional<std::string>& entryMode() const { return entryMode_; }
    void setEntryMode(std::optional<std::string> value) { entryMode_ = std::move(value); }
    const std::optional<MobrelTxnOrigin>& origin() const { return origin_; }
    void setOrigin(std::optional<MobrelTxnOrigin> value) { origin_ = value; }
    const std::optional<std::int64_t>& tax() const { return tax_; }
    void setTax(std::optional<std::int64_t> value) { tax_ = value; }
    const std::optional<std::int64_t>& total() const { return total_; }
    void setTotal(std::optional<std::int64_t> value) { total_ = value; }
    const std::optional<std::int64_t>& cashback() const { return cashback_; }
    void setCashback(std::optional<std::int64_t> value) { cashback_ = value; }
    const std::optional<std::string>& authorization() const { return authorization_; }
    void setAuthorization(std::optional<std::string> value) { authorization_ = std::move(value); }
    const std::optional<std::int64_t>& approved() const { return approved_; }
    void setApproved(std::optional<std::int64_t> value) { approved_ = value; }
    const std::optional<bool>& cvv() const { return cvv_; }
    void setCvv(std::optional<bool> value) { cvv_ = value; }
    const std::optional<bool>& swiped() const { return swiped_; }
    void setSwiped(std::optional<bool> value) { swiped_ = value; }
    const std::optional<bool>& emv() const { return emv_; }
    void setEmv(std::optional<bool> value) { emv_ = value; }
    const std::optional<bool>& signature() const { return signature_; }
    void setSignature(std::optional<bool> value) { signature_ = value; }
    const std::shared_ptr<MobrelTxnData>& txnData() const { return txnData_; }
    void setTxnData(std::shared_ptr<MobrelTxnData> value) { txnData_ = std::move(value); }
    const std::shared_ptr<MobrelPayment>& payment() const { return payment_; }
    void setPayment(std::shared_ptr<MobrelPayment> value) { payment_ = std::move(value); }
    const std::optional<bool>& unattended() const { return unattended_; }
    void setUnattended(std::optional<bool> value) { unattended_ = value; }
    const std::optional<std::string>& clientIp() const { return clientIp_; }
    void setClientIp(std::optional<std::string> value) { clientIp_ = std::move(value); }
    const std::optional<std::string>& first() const { return first_; }
    void setFirst(std::optional<std::string> value) { first_ = std::move(value); }
    const std::optional<std::string>& middle() const { return middle_; }
    void setMiddle(std::optional<std::string> value) { middle_ = std::move(value); }
    const std::optional<std::string>& last() const { return last_; }
    void setLast(std::optional<std::string> value) { last_ = std::move(value); }
    const std::optional<std::string>& company() const { return company_; }
    void setCompany(std::optional<std::string> value) { company_ = std::move(value); }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> value) { email_ = std::move(value); }
    const std::optional<std::string>& address1() const { return address1_; }
    void setAddress1(std::optional<std::string> value) { address1_ = std::move(value); }
    const std::optional<std::string>& address2() const { return address2_; }
    void setAddress2(std::optional<std::string> value) { address2_ = std::move(value); }
    const std::optional<std::string>& city() const { return city_; }
    void setCity(std::optional<std::string> value) { city_ = std::move(value); }
    const std::optional<std::string>& state() const { return state_; }
    void setState(std::optional<std::string> value) { state_ = std::move(value); }
    const std::optional<std::string>& zip() const { return zip_; }
    void setZip(std::optional<std::string> value) { zip_ = std::move(value); }
    const std::optional<std::string>& country() const { return country_; }
    void setCountry(std::optional<std::string> value) { country_ = std::move(value); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> value) { phone_ = std::move(value); }
    const std::optional<MobrelTxnStatus>& status() const { return status_; }
    void setStatus(std::optional<MobrelTxnStatus> value) { status_ = value; }
    const std::optional<std::int64_t>& refunded() const { return refunded_; }
    void setRefunded(std::optional<std::int64_t> value) { refunded_ = value; }
    const std::optional<MobrelTxnReserved>& reserved() const { return reserved_; }
    void setReserved(std::optional<MobrelTxnReserved> value) { reserved_ = value; }
    const std::optional<std::int64_t>& misused() const { return misused_; }
    void setMisused(std::optional<std::int64_t> value) { misused_ = value; }
    const std::optional<std::string>& checkStage() const { return checkStage_; }
    void setCheckStage(std::optional<std::string> value) { checkStage_ = std::move(value); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> value) { inactive_ = value; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> value) { frozen_ = value; }
    const std::optional<bool>& imported() const { return imported_; }
    void setImported(std::optional<bool> value) { imported_ = value; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelTxn> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelTxn>> writtenMembers();

private:
    // Out of line, so that the locals of one part are not on the stack while
    // the nested transactions of the references are read.
    [[gnu::noinline]] void decodeReferences(const MobrelJSONReader::Object& container);
    [[gnu::noinline]] void decodeOwnMembers(const MobrelJSONReader::Object& container);

    std::optional<std::string> ipCreated_;
    std::optional<std::string> ipModified_;
    std::shared_ptr<MobrelMerchant> merchant_;
    std::optional<std::string> token_;
    std::shared_ptr<MobrelTxn> fortxn_;
    std::shared_ptr<MobrelTxn> fromtxn_;
    std::shared_ptr<MobrelBatch> batch_;
    std::shared_ptr<MobrelSubscription> subscription_;
    std::optional<MobrelTxnType> type_;
    std::optional<std::string> expiration_;
    std::optional<std::string> currency_;
    std::optional<std::int64_t> authDate_;
    std::optional<std::string> authCode_;
    std::optional<platform::Date> captured_;
    std::optional<std::int64_t> settled_;
    std::optional<std::string> settledCurrency_;
    std::optional<std::int64_t> settledTotal_;
    std::optional<bool> allowPartial_;
    std::optional<std::string> order_;
    std::optional<std::string> description_;
    std::optional<std::string> descriptor_;
    std::optional<std::string> terminal_;
    std::optional<std::string> terminalCapability_;
    std::optional<std::string> entryMode_;
    std::optional<MobrelTxnOrigin> origin_;
    std::optional<std::int64_t> tax_;
    std::optional<std::int64_t> total_;
    std::optional<std::int64_t> cashback_;
    std::optional<std::string> authorization_;
    std::optional<std::int64_t> approved_;
    std::optional<bool> cvv_;
    std::optional<bool> swiped_;
    std::optional<bool> emv_;
    std::optional<bool> signature_;
    std::shared_ptr<MobrelTxnData> txnData_;
    std::shared_ptr<MobrelPayment> payment_;
    std::optional<bool> unattended_;
    std::optional<std::string> clientIp_;
    std::optional<std::string> first_;
    std::optional<std::string> middle_;
    std::optional<std::string> last_;
    std::optional<std::string> company_;
    std::optional<std::string> email_;
    std::optional<std::string> address1_;
    std::optional<std::string> address2_;
    std::optional<std::string> city_;
    std::optional<std::string> state_;
    std::optional<std::string> zip_;
    std::optional<std::string> country_;
    std::optional<std::string> phone_;
    std::optional<MobrelTxnStatus> status_;
    std::optional<std::int64_t> refunded_;
    std::optional<MobrelTxnReserved> reserved_;
    std::optional<std::int64_t> misused_;
    std::optional<std::string> checkStage_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
    std::optional<bool> imported_;
};

}  // namespace mobrel
