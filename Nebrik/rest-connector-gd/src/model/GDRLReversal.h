// The body of a "payment/reversal" request: the terminal's account, the
// device type, the reason and the gateway's reference of the transaction to
// reverse, on top of the signing fields. Written as the signing keys, then
// "deviceType", "reason", "uniqueRef", "account", "receiptDetailsRequired"
// (always true from the converter, never chained); chained as the account's
// chain, deviceType, reason, uniqueRef, then the signing step. Reading takes
// uniqueRef, deviceType and reason, then the signing keys.
//
// Built by GDRLParserUtil::parseCoreReversal for one request on the gateway
// worker, signed once and written.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"

namespace trovix {

class GDRLReversal : public GDRLProtectedMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLAccount, account, setAccount)
    GD_FIELD(deviceType, setDeviceType)
    GD_FIELD(reason, setReason)
    GD_FIELD(uniqueRef, setUniqueRef)
    GD_FIELD(receiptDetailsRequired, setReceiptDetailsRequired)

private:
    std::shared_ptr<GDRLAccount> account_;
    Field deviceType_;
    Field reason_;
    Field uniqueRef_;
    Field receiptDetailsRequired_;
};

}  // namespace trovix
