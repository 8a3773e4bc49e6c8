/*
 * Hands a raw response on to the base class and keeps nothing itself.
 */
#include "Kindra/KindraGWResponse.h"

namespace kindra {

KindraGWResponse::KindraGWResponse(platform::Value response) : TVXGatewayResponse(std::move(response)) {}

}  // namespace kindra
