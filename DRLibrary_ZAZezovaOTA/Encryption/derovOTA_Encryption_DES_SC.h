// The update library's name for the reader driver's single-DES block
// operations: the same class, so an update command and a reader command
// encipher alike (ECB, CBC from a zero or given vector, no padding, the first
// 8 bytes of the key). Class operations, any thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"

namespace trovix {

using derovOTA_Encryption_DES_SC = CH3_Encryption_DES_SC;

}  // namespace trovix
