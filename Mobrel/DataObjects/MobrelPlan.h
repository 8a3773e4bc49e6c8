// A merchant's recurring-payment plan, at "/plans": its name, description,
// schedule with its factor, and amount.
//
// JSON: "merchant" (a reference: the expanded merchant or its id text,
// required), the texts "name", "description", the integers
// "scheduleFactor", "amount", "schedule" (`MobrelPlanSchedule`, by raw value;
// a number of no case fails), the flags "inactive" and "frozen", then the
// base members.
//
// Written: the texts and integers, null when absent; "merchant" its id, left
// out without one; "schedule", "inactive" and "frozen" only when present.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPlanSchedule.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelPlan : public MobrelBase, public MobrelResource<MobrelPlan> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelPlan");

    MobrelPlan() = default;
    // A reference that carries only the id.
    explicit MobrelPlan(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelMerchant>& merchant() const { return merchant_; }
    void setMerchant(std::shared_ptr<MobrelMerchant> merchant) { merchant_ = std::move(merchant); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> description) { description_ = std::move(description); }
    const std::optional<MobrelPlanSchedule>& schedule() const { return schedule_; }
    void setSchedule(std::optional<MobrelPlanSchedule> schedule) { schedule_ = schedule; }
    const std::optional<std::int64_t>& scheduleFactor() const { return scheduleFactor_; }
    void setScheduleFactor(std::optional<std::int64_t> scheduleFactor) { scheduleFactor_ = scheduleFactor; }
    const std::optional<std::int64_t>& amount() const { return amount_; }
    void setAmount(std::optional<std::int64_t> amount) { amount_ = amount; }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = inactive; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = frozen; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelPlan> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelPlan>> writtenMembers();

private:
    std::shared_ptr<MobrelMerchant> merchant_;
    std::optional<std::string> name_;
    std::optional<std::string> description_;
    std::optional<MobrelPlanSchedule> schedule_;
    std::optional<std::int64_t> scheduleFactor_;
    std::optional<std::int64_t> amount_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
