// The signed request of a terminal settings update ("settings/update"): the
// terminal's account and the entries to create, delete and update. Entries
// to create or update are tax-or-tip objects; entries to delete are
// single-key objects {"tax": uid} or {"tip": uid}. Chained as account,
// create, delete, update (not the order of the gateway SDK's update object).
//
// Built, signed and dropped within one update operation on the gateway
// worker.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"

#include <memory>

namespace trovix {

class GDRLTerminalUpdate : public GDRLProtectedMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    const std::shared_ptr<GDRLAccount>& account() const { return account_; }
    void setAccount(std::shared_ptr<GDRLAccount> account) { account_ = std::move(account); }
    const GDJSONArray& settingCreate() const { return settingCreate_; }
    void setSettingCreate(GDJSONArray list) { settingCreate_ = std::move(list); }
    const GDJSONArray& settingUpdate() const { return settingUpdate_; }
    void setSettingUpdate(GDJSONArray list) { settingUpdate_ = std::move(list); }
    // The delete entries, each a dictionary with one key.
    const platform::Array& settingDelete() const { return settingDelete_; }
    void setSettingDelete(platform::Array list) { settingDelete_ = std::move(list); }

private:
    std::shared_ptr<GDRLAccount> account_;
    GDJSONArray settingCreate_;
    platform::Array settingDelete_;
    GDJSONArray settingUpdate_;
};

}  // namespace trovix
