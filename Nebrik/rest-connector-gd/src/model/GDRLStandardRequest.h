// A signed key-exchange request: the terminal's account and the temporary
// key the gateway issued for the exchange, chained in that order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"

namespace trovix {

class GDRLStandardRequest : public GDRLProtectedMethod {
public:
    // Reads "account" and "apiKey" only (the signing keys are not read).
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    const std::shared_ptr<GDRLAccount>& account() const { return account_; }
    void setAccount(std::shared_ptr<GDRLAccount> account) { account_ = std::move(account); }
    GD_FIELD(apiKey, setApiKey)

private:
    std::shared_ptr<GDRLAccount> account_;
    Field apiKey_;
};

}  // namespace trovix
