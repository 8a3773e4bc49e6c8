// The completion handler types of the SDK's asynchronous operations. Every
// request that takes one ends with exactly one call of it (except the base
// terminal's and endpoint's authenticate, which call none and which every
// edition replaces); the thread it runs on is told by the operation (the main
// thread for everything the gateway edition and the reader workflow answer).
#pragma once

#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"

#include <functional>
#include <memory>

namespace trovix {

class TVXGatewayResponse;
class TVXMeaningfulError;
class TVXMeaningfulMessage;

// (success, error or nothing)
using TVXSuccessHandler = std::function<void(bool success, std::shared_ptr<TVXMeaningfulError> error)>;
// (gateway response or nothing, error or nothing)
using TVXGatewayResultHandler =
    std::function<void(std::shared_ptr<TVXGatewayResponse> response, std::shared_ptr<TVXMeaningfulError> error)>;
// (success, a message or error record or nothing): a reader decline comes as a
// plain message, a failure as a TVXMeaningfulError.
using TVXWorkflowResultHandler = std::function<void(bool success, std::shared_ptr<TVXMeaningfulMessage> record)>;
// (the transaction's resulting status, error or nothing)
using TVXTransactionResultHandler =
    std::function<void(TVXTransactionStatus status, std::shared_ptr<TVXMeaningfulError> error)>;
// A reader prompt or progress message.
using TVXReaderEventHandler = std::function<void(std::shared_ptr<TVXMeaningfulMessage> message)>;

}  // namespace trovix
