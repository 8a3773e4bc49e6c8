// The gateway edition's gateway response: built from the gateway SDK's sale
// or refund response through that response's JSON form, with the keys the
// gateway names differently mapped onto the SDK's fields ("description" to
// `statusDescription`, "dateTime" to `transactionTime`, "expiryDate" split
// into month and year, "cardNumber" also as `maskedPAN`, the CoreCurrency
// number as its ISO 4217 code). It keeps the gateway SDK's response object
// as `transactionResponse`, from which the reader's online result is made.
//
// An "expiryDate" shorter than two characters is stored whole; month and
// year stay unset.
//
// Stored with the transaction, the gateway SDK's response object included
// (as `coreResponse`), so a restored sale still gives the reader's result.
//
// Built per answer on the main thread by the endpoint; kept by the
// transaction it was applied to and stored with it.
#pragma once

#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Gandrel/TVXEmvPayload.h"

#include <memory>

namespace trovix {

class CoreResponse;

class TVXGandrelGatewayResponse : public TVXGatewayResponse {
public:
    TVXGandrelGatewayResponse() = default;
    // initWithResponse: a CoreSaleResponse, a CoreRefundResponse or another
    // CoreResponse (only the base keys then); nothing for none.
    explicit TVXGandrelGatewayResponse(std::shared_ptr<CoreResponse> response);

    // The entries of the gateway's JSON form; see the class comment.
    bool setValueForKey(const platform::Value& value, const std::string& key) override;
    void setValueForUndefinedKey(const platform::Value& value, const std::string& key) override;

    // `code` is "A", ignoring case.
    bool isApproved() const override;
    // The online result for the reader from a sale response (its 8A, 91, 71
    // and 72 items, 8A from the code when the gateway sent none); "" for any
    // other response.
    TVXEmvPayload getEmvPayload() const override;

    // `transactionResponse` as the gateway SDK's response object: the
    // property the store codes it under (a plain value is not coded).
    std::shared_ptr<CoreResponse> coreResponse() const;
    void setCoreResponse(std::shared_ptr<CoreResponse> response);

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
