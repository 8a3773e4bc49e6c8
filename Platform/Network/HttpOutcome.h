// What an HTTP exchange ends with. An exchange that got an HTTP answer has a
// response (any status) and its body (possibly empty) and no error; one that
// failed has an error and neither body nor response. A plain value.
#pragma once

#include "Platform/Network/HttpError.h"
#include "Platform/Network/HttpResponse.h"
#include "Platform/Records/Hex.h"

#include <optional>

namespace platform {

struct HttpOutcome {
    std::optional<Bytes> body;
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;

    static HttpOutcome answered(int statusCode, Bytes body) {
        return {std::move(body), HttpResponse{statusCode}, std::nullopt};
    }
    static HttpOutcome failed(HttpError error) { return {std::nullopt, std::nullopt, std::move(error)}; }
};

}  // namespace platform
