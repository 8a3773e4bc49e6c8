// An entity's funds in one currency, at "/funds": the amounts reserved,
// available and total (integers) and pending (a text, as the platform sends
// it).
//
// JSON: "entity" (a reference: the expanded entity or its id text,
// required), the texts "currency" and "pending", the integers "available",
// "reserved" and "total", the flags "inactive" and "frozen", then the base
// members.
//
// Written: "pending", "currency", "available", "reserved" and "total", null
// when absent; "entity" its id, left out without one; the flags only when
// present; never the base.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelEntity.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelFund : public MobrelBase, public MobrelResource<MobrelFund> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelFund");

    MobrelFund() = default;
    // A reference that carries only the id.
    explicit MobrelFund(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelEntity>& entity() const { return entity_; }
    void setEntity(std::shared_ptr<MobrelEntity> entity) { entity_ = std::move(entity); }
    const std::optional<std::string>& currency() const { return currency_; }
    void setCurrency(std::optional<std::string> currency) { currency_ = std::move(currency); }
    const std::optional<std::int64_t>& reserved() const { return reserved_; }
    void setReserved(std::optional<std::int64_t> reserved) { reserved_ = reserved; }
    const std::optional<std::string>& pending() const { return pending_; }
    void setPending(std::optional<std::string> pending) { pending_ = std::move(pending); }
    const std::optional<std::int64_t>& available() const { return available_; }
    void setAvailable(std::optional<std::int64_t> available) { available_ = available; }
    const std::optional<std::int64_t>& total() const { return total_; }
    void setTotal(std::optional<std::int64_t> total) { total_ = total; }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = inactive; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = frozen; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelFund> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelFund>> writtenMembers();

private:
    std::shared_ptr<MobrelEntity> entity_;
    std::optional<std::string> currency_;
    std::optional<std::int64_t> reserved_;
    std::optional<std::string> pending_;
    std::optional<std::int64_t> available_;
    std::optional<std::int64_t> total_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
