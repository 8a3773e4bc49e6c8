// A subscription to one plan, at "/subscriptions": its start and finish, its
// tax, its descriptor text and its state.
//
// JSON: "plan" (a reference: the expanded plan, which needs its own
// "merchant", or its id text; required), the text "descriptor", the
// integers "start", "finish", "tax", the flags "inactive" and "frozen", then
// the base members.
//
// Written: the text and integers, null when absent; "plan" its id, left out
// without one; "inactive" and "frozen" only when present.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelPlan.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelSubscription : public MobrelBase, public MobrelResource<MobrelSubscription> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelSubscription");

    MobrelSubscription() = default;
    // A reference that carries only the id.
    explicit MobrelSubscription(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelPlan>& plan() const { return plan_; }
    void setPlan(std::shared_ptr<MobrelPlan> plan) { plan_ = std::move(plan); }
    const std::optional<std::int64_t>& start() const { return start_; }
    void setStart(std::optional<std::int64_t> start) { start_ = start; }
    const std::optional<std::int64_t>& finish() const { return finish_; }
    void setFinish(std::optional<std::int64_t> finish) { finish_ = finish; }
    const std::optional<std::int64_t>& tax() const { return tax_; }
    void setTax(std::optional<std::int64_t> tax) { tax_ = tax; }
    const std::optional<std::string>& descriptor() const { return descriptor_; }
    void setDescriptor(std::optional<std::string> descriptor) { descriptor_ = std::move(descriptor); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = inactive; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = frozen; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelSubscription> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelSubscription>> writtenMembers();

private:
    std::shared_ptr<MobrelPlan> plan_;
    std::optional<std::int64_t> start_;
    std::optional<std::int64_t> finish_;
    std::optional<std::int64_t> tax_;
    std::optional<std::string> descriptor_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
