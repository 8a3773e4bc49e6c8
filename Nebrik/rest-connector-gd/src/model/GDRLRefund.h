// The body of a "payment/refund" request: the refund method on top of the
// signed payment base (account, amount, autoReady, customer). Written as
// the base's keys, then "refundMethod" and "receiptDetailsRequired" (always
// true from the converters, never chained); chained as the refund method's
// chain, then the base's. Built by GDRLParserUtil::parseCoreRefund or
// parseCoreUnreferencedRefund for one request on the gateway worker, signed
// once and written.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLRefundMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransaction.h"

namespace trovix {

class GDRLRefund : public GDRLTransaction {
public:
    // A new refund method is read from "refundMethod" (an empty one when the
    // key is missing), then the base's keys.
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLRefundMethod, refundMethod, setRefundMethod)

private:
    std::shared_ptr<GDRLRefundMethod> refundMethod_;
};

}  // namespace trovix
