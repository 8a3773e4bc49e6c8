// The signed payment base of sales and refunds: the terminal's account, the
// amount, the auto-ready flag and the customer. Written after the signing
// keys as "account", "amount", "autoReady", "customer"; chained as the
// account's chain, the amount's, autoReady (a flag as "true"/"false", a
// number with no places), the customer's, then the signing step closes the
// chain. `receiptDetailsRequired` asks the gateway for receipt details; the
// subclasses write it, and it is never chained.
//
// Reading makes the account, amount and customer records even when their
// key is missing (they then stay empty).
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLAmount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomer.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"

namespace trovix {

class GDRLTransaction : public GDRLProtectedMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLAccount, account, setAccount)
    GD_MODEL(GDRLAmount, amount, setAmount)
    GD_MODEL(GDRLCustomer, customer, setCustomer)
    GD_FIELD(autoReady, setAutoReady)
    GD_FIELD(receiptDetailsRequired, setReceiptDetailsRequired)

private:
    std::shared_ptr<GDRLAccount> account_;
    std::shared_ptr<GDRLAmount> amount_;
    std::shared_ptr<GDRLCustomer> customer_;
    Field autoReady_;
    Field receiptDetailsRequired_;
};

}  // namespace trovix
