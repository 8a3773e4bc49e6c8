// A merchant of the platform, at "/merchants": its account, boarding and
// tax-number state, and the entity behind it.
//
// JSON: "entity" (a reference: the expanded entity or its id text,
// required), the texts "dba", "amex", "discover", "mcc", the integers
// "established", "annualCCSales", "avgTicket", "boarded", "tcVersion", the
// enumerations "status" (`MobrelMerchantStatus`) and "tnStatus"
// (`MobrelTaxIDStatus`) by raw value (a number of no case fails), the date
// "lastActivity" ("yyyy-MM-dd HH:mm:ss" only, local; another form leaves it
// absent), the flags "new", "inactive", "frozen", then the base members.
//
// Written: every member but "lastActivity" and the base, as null when
// absent, except "entity" (its id, left out without one) and "inactive" and
// "frozen" (1 or 0, left out when absent); "new" goes out as a JSON boolean.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/DataObjects/MobrelEntity.h"
#include "Mobrel/DataObjects/MobrelMerchantStatus.h"
#include "Mobrel/DataObjects/MobrelTaxIDStatus.h"
#include "Platform/Text/Date.h"
#include "Mobrel/Requests/MobrelResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelMerchant : public MobrelBase, public MobrelResource<MobrelMerchant> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelMerchant");

    MobrelMerchant() = default;
    // A reference that carries only the id.
    explicit MobrelMerchant(std::string id);

    const std::string& methodPath() const override;

    const std::optional<platform::Date>& lastActivity() const { return lastActivity_; }
    void setLastActivity(std::optional<platform::Date> lastActivity) { lastActivity_ = std::move(lastActivity); }
    const std::shared_ptr<MobrelEntity>& entity() const { return entity_; }
    void setEntity(std::shared_ptr<MobrelEntity> entity) { entity_ = std::move(entity); }
    const std::optional<std::string>& dba() const { return dba_; }
    void setDba(std::optional<std::string> dba) { dba_ = std::move(dba); }
    // "new" (a C++ keyword).
    const std::optional<bool>& new_() const { return newMerchant_; }
    void setNew(std::optional<bool> value) { newMerchant_ = value; }
    const std::optional<std::int64_t>& established() const { return established_; }
    void setEstablished(std::optional<std::int64_t> established) { established_ = std::move(established); }
    const std::optional<std::int64_t>& annualCCSales() const { return annualCCSales_; }
    void setAnnualCCSales(std::optional<std::int64_t> annualCCSales) { annualCCSales_ = std::move(annualCCSales); }
    const std::optional<std::int64_t>& avgTicket() const { return avgTicket_; }
    void setAvgTicket(std::optional<std::int64_t> avgTicket) { avgTicket_ = std::move(avgTicket); }
    const std::optional<std::string>& amex() const { return amex_; }
    void setAmex(std::optional<std::string> amex) { amex_ = std::move(amex); }
    const std::optional<std::string>& discover() const { return discover_; }
    void setDiscover(std::optional<std::string> discover) { discover_ = std::move(discover); }
    const std::optional<std::string>& mcc() const { return mcc_; }
    void setMcc(std::optional<std::string> mcc) { mcc_ = std::move(mcc); }
    const std::optional<MobrelMerchantStatus>& status() const { return status_; }
    void setStatus(std::optional<MobrelMerchantStatus> status) { status_ = std::move(status); }
    const std::optional<std::int64_t>& boarded() const { return boarded_; }
    void setBoarded(std::optional<std::int64_t> boarded) { boarded_ = std::move(boarded); }
    const std::optional<MobrelTaxIDStatus>& tnStatus() const { return tnStatus_; }
    void setTnStatus(std::optional<MobrelTaxIDStatus> tnStatus) { tnStatus_ = std::move(tnStatus); }
    const std::optional<std::int64_t>& tcVersion() const { return tcVersion_; }
    void setTcVersion(std::optional<std::int64_t> tcVersion) { tcVersion_ = std::move(tcVersion); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = std::move(inactive); }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = std::move(frozen); }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelMerchant> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;

private:
    // Every own member but the first reference, out of line so that its
    // locals are not on the stack while nested records are read.
    [[gnu::noinline]] void decodeOwnMembers(const MobrelJSONReader::Object& container);

    std::optional<platform::Date> lastActivity_;
    std::shared_ptr<MobrelEntity> entity_;
    std::optional<std::string> dba_;
    std::optional<bool> newMerchant_;
    std::optional<std::int64_t> established_;
    std::optional<std::int64_t> annualCCSales_;
    std::optional<std::int64_t> avgTicket_;
    std::optional<std::string> amex_;
    std::optional<std::string> discover_;
    std::optional<std::string> mcc_;
    std::optional<MobrelMerchantStatus> status_;
    std::optional<std::int64_t> boarded_;
    std::optional<MobrelTaxIDStatus> tnStatus_;
    std::optional<std::int64_t> tcVersion_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
