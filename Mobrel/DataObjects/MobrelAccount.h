// A bank account of an entity, at "/accounts": its details (kind, number,
// routing), token, name, description, currency, state and flags.
//
// JSON: "entity" (a reference: the expanded entity or its id text,
// required), "account" (`MobrelAccountDetails` as a nested object; null
// leaves it absent, its failure fails the account), the texts "token",
// "name", "description" and "currency", "status" (`MobrelAccountStatus`: its
// raw value, or a text holding a decimal integer; a text of no case leaves
// it absent, any other value fails), the flags "primary", "inactive" and
// "frozen", then the base members.
//
// Written: the four texts, null when absent; "account" as the nested
// object, null when absent; "entity" its id, left out without one; "status"
// and the flags only when present; never the base.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelAccountDetails.h"
#include "Mobrel/DataObjects/MobrelAccountStatus.h"
#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelEntity.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelAccount : public MobrelBase, public MobrelResource<MobrelAccount> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelAccount");

    MobrelAccount() = default;
    // A reference that carries only the id.
    explicit MobrelAccount(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelEntity>& entity() const { return entity_; }
    void setEntity(std::shared_ptr<MobrelEntity> entity) { entity_ = std::move(entity); }
    const std::shared_ptr<MobrelAccountDetails>& account() const { return account_; }
    void setAccount(std::shared_ptr<MobrelAccountDetails> account) { account_ = std::move(account); }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(std::optional<std::string> token) { token_ = std::move(token); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> description) { description_ = std::move(description); }
    const std::optional<bool>& primary() const { return primary_; }
    void setPrimary(std::optional<bool> primary) { primary_ = primary; }
    const std::optional<MobrelAccountStatus>& status() const { return status_; }
    void setStatus(std::optional<MobrelAccountStatus> status) { status_ = status; }
    const std::optional<std::string>& currency() const { return currency_; }
    void setCurrency(std::optional<std::string> currency) { currency_ = std::move(currency); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = inactive; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = frozen; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelAccount> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The flat members written, with their rules; `encode` adds the nested
    // "account" object (null when absent).
    static std::span<const MobrelWrittenMember<MobrelAccount>> writtenMembers();

private:
    std::shared_ptr<MobrelEntity> entity_;
    std::shared_ptr<MobrelAccountDetails> account_;
    std::optional<std::string> token_;
    std::optional<std::string> name_;
    std::optional<std::string> description_;
    std::optional<bool> primary_;
    std::optional<MobrelAccountStatus> status_;
    std::optional<std::string> currency_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
