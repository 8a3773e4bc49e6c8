// The gateway edition's classes in the local store's class table: its sale
// and follow-up transactions, archived as a whole under the store password,
// and its gateway response, coded by its property table. The response keeps
// the gateway SDK's response object, whose classes the gateway SDK adds
// (registerGatewaySdkClasses).
//
// Called once by the SDK's start (Trovix::registerStoredClasses) before any
// store opens; a second call changes nothing. Any thread.
#pragma once

namespace trovix {

// True when every class is in the table (a refusal is logged by the table).
bool registerGandrelClasses();

}  // namespace trovix
