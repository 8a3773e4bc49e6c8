// The body of a "payment/updateTransaction" request: a receipt by e-mail or
// text message, a tip adjustment, or the card holder's signature for an
// earlier transaction, with the issuer script results a card ran. Written as
// the signing keys, then "account", "customerDetails",
// "issuerScriptResults", "uniqueRef", "tipAdjustment", "customerSignature";
// chained as the account's chain, uniqueRef, the script results' chain, the
// signature's, the receipt contacts', the tip's, then the signing step.
// Reading takes every key but "tipAdjustment".
//
// Built by GDRLParserUtil::parseCoreUpdate for one request on the gateway
// worker, signed once and written.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomerDetails.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomerSignature.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmv.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTip.h"

namespace trovix {

class TransactionUpdate : public GDRLProtectedMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLAccount, account, setAccount)
    GD_FIELD(uniqueRef, setUniqueRef)
    GD_MODEL(GDRLCustomerDetails, customerDetails, setCustomerDetails)
    GD_MODEL(GDRLEmv, issuerScriptResults, setIssuerScriptResults)
    GD_MODEL(GDRLTip, tipAdjustment, setTipAdjustment)
    GD_MODEL(GDRLCustomerSignature, customerSignature, setCustomerSignature)

private:
    std::shared_ptr<GDRLAccount> account_;
    Field uniqueRef_;
    std::shared_ptr<GDRLCustomerDetails> customerDetails_;
    std::shared_ptr<GDRLEmv> issuerScriptResults_;
    std::shared_ptr<GDRLTip> tipAdjustment_;
    std::shared_ptr<GDRLCustomerSignature> customerSignature_;
};

}  // namespace trovix
