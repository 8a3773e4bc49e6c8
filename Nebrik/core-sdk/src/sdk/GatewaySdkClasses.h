// The gateway SDK's classes in the SDK's local store's class table: the sale
// and refund responses (and their base) and the EMV tags a sale response
// carries, each coded by its property table, so that a stored gateway
// response keeps the gateway's own response object.
//
// Called once by the SDK's start (Trovix::registerStoredClasses) before any
// store opens; a second call changes nothing. Any thread.
#pragma once

namespace trovix {

// True when every class is in the table (a refusal is logged by the table).
bool registerGatewaySdkClasses();

}  // namespace trovix
