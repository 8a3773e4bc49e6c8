// The update library's name for the reader driver's triple-DES block
// operations: the same class (a 16-byte key is used as K1 K2 K1, a 24-byte
// key as K1 K2 K3; ECB, CBC from a zero or given vector, no padding). Class
// operations, any thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"

namespace trovix {

using derovOTA_Encryption_TripleDES_SC = CH3_Encryption_TripleDES_SC;

}  // namespace trovix
