// A merchant's settlement batch, at "/batches": its day, its state and the
// client's own reference.
//
// JSON: "merchant" (a reference: the expanded merchant or its id text,
// required), the text "clientRef", "status" (`MobrelBatchStatus`, by raw
// value; a number of no case fails), the day "date" ("yyyy-MM-dd" only, local
// midnight; a text of another form leaves it absent), the flags "inactive"
// and "frozen", then the base members.
//
// Written: "clientRef" and "date" (in the writer's date form), null when
// absent; "merchant" its id, left out without one; "status", "inactive" and
// "frozen" only when present.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelBatchStatus.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include "Platform/Text/Date.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelBatch : public MobrelBase, public MobrelResource<MobrelBatch> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelBatch");

    MobrelBatch() = default;
    // A reference that carries only the id.
    explicit MobrelBatch(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelMerchant>& merchant() const { return merchant_; }
    void setMerchant(std::shared_ptr<MobrelMerchant> merchant) { merchant_ = std::move(merchant); }
    const std::optional<platform::Date>& date() const { return date_; }
    void setDate(std::optional<platform::Date> date) { date_ = date; }
    const std::optional<MobrelBatchStatus>& status() const { return status_; }
    void setStatus(std::optional<MobrelBatchStatus> status) { status_ = status; }
    const std::optional<std::string>& clientRef() const { return clientRef_; }
    void setClientRef(std::optional<std::string> clientRef) { clientRef_ = std::move(clientRef); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = inactive; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = frozen; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelBatch> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelBatch>> writtenMembers();

private:
    std::shared_ptr<MobrelMerchant> merchant_;
    std::optional<platform::Date> date_;
    std::optional<MobrelBatchStatus> status_;
    std::optional<std::string> clientRef_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
