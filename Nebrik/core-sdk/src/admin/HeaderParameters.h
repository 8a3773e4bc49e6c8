// The per-request header values of one gateway exchange; each feeds its
// header only when it is set and not empty: `token` "authentication-token",
// `isvToken` "isv-integration-token", `deviceName` "pinpad-model",
// `deviceFirmware` "pinpad-firmware-version". A plain value owned by the
// operation that makes it; one per request.
#pragma once

#include <optional>
#include <string>

namespace trovix {

struct HeaderParameters {
    std::optional<std::string> token;
    std::optional<std::string> isvToken;
    std::optional<std::string> deviceName;
    std::optional<std::string> deviceFirmware;
};

}  // namespace trovix
