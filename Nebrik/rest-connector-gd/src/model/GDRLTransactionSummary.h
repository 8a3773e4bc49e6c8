// One transaction of the gateway's transaction list, as the reply carries
// it. `amount` and `keyedCard` are the reply's objects as they came
// (members "amount" and "currency"; "cardNumber", "cardHolderName",
// "cardType", "expiryDate"), read by name; a member that is missing, or not
// an object, leaves its field unset. The other fields are the gateway's
// texts; a value that is not a text leaves its field unset.
// `commerceType` is read and not carried further. Read only: never written
// or chained.
//
// Read-only once filled; built and read on the gateway worker.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

#include <optional>
#include <string>

namespace trovix {

class GDRLTransactionSummary : public GDJSONModel {
public:
    using Text = std::optional<std::string>;
    using Record = std::optional<platform::Dictionary>;

    void deserialize(const platform::Value& json) override;

    const Record& amount() const { return amount_; }
    void setAmount(Record v) { amount_ = std::move(v); }
    const Text& commerceType() const { return commerceType_; }
    void setCommerceType(Text v) { commerceType_ = std::move(v); }
    const Record& keyedCard() const { return keyedCard_; }
    void setKeyedCard(Record v) { keyedCard_ = std::move(v); }
    const Text& orderId() const { return orderId_; }
    void setOrderId(Text v) { orderId_ = std::move(v); }
    const Text& transactionDate() const { return transactionDate_; }
    void setTransactionDate(Text v) { transactionDate_ = std::move(v); }
    const Text& transactionState() const { return transactionState_; }
    void setTransactionState(Text v) { transactionState_ = std::move(v); }
    const Text& transactionStatus() const { return transactionStatus_; }
    void setTransactionStatus(Text v) { transactionStatus_ = std::move(v); }
    const Text& transactionType() const { return transactionType_; }
    void setTransactionType(Text v) { transactionType_ = std::move(v); }
    const Text& uniqueRef() const { return uniqueRef_; }
    void setUniqueRef(Text v) { uniqueRef_ = std::move(v); }

private:
    Record amount_;
    Text commerceType_;
    Record keyedCard_;
    Text orderId_;
    Text transactionDate_;
    Text transactionState_;
    Text transactionStatus_;
    Text transactionType_;
    Text uniqueRef_;
};

}  // namespace trovix
