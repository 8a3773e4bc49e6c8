/*
 * Gives endpoints that override nothing their fallback: submitting fails loudly, logging before it
 * raises so that the line is written even if the exception is caught, while authenticating passes
 * silently.
 */
#include "Trovix/Core/Endpoint/TrovixEndpoint.h"

#include "Platform/Logging/Log.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

namespace trovix {

void TrovixEndpoint::submitTransaction(std::shared_ptr<TVXTransaction>, TVXGatewayResultHandler) {
    platform::logError("-----> Not Implemented",
                       platform::LogSource::method("TrovixEndpoint", "submitTransaction:resultHandler:"));
    TVXErrorHandlerService::raiseMethodNotImplementedException();
}

void TrovixEndpoint::authenticateTerminal(TVXSuccessHandler) {}

}  // namespace trovix
