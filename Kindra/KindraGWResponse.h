// The reader bridge's gateway response: always approved, with the fixed
// EMV payload "EMV Payload"; every inherited field stays empty. Made by
// KindraEndpoint for each submission and kept by whoever receives it. Main
// thread.
#pragma once

#include "Trovix/Core/Response/TVXGatewayResponse.h"

#include <string>

namespace kindra {

class KindraGWResponse : public trovix::TVXGatewayResponse {
public:
    static constexpr const char* kEmvPayload = "EMV Payload";

    // init: no raw response.
    KindraGWResponse() = default;
    // initWithResponse: the base initialiser unchanged.
    explicit KindraGWResponse(platform::Value response);

    bool isApproved() const override { return true; }
    // Not TLV data: a reader asking for online processing gets this text.
    std::string getEmvPayload() const override { return kEmvPayload; }
};

}  // namespace kindra
