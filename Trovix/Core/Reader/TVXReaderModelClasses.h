// The reader layer's classes in the local store's class table: the reader
// record a card transaction keeps (TVXPeripheralDevice) and every reader model
// under it, each coded by its property table, so a stored transaction's
// reader comes back as its own model.
//
// Called once by the SDK's start (Trovix::registerStoredClasses) before any
// store opens; a second call changes nothing. Any thread.
#pragma once

namespace trovix {

// True when every class is in the table (a refusal is logged by the table).
bool registerReaderModelClasses();

}  // namespace trovix
