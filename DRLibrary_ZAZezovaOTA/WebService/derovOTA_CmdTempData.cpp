/*
 * Creates the shared flags on the first call; C++ makes that initialisation thread-safe.
 */
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"

namespace trovix {

derovOTA_CmdTempData& derovOTA_CmdTempData::sharedInstance() {
    static derovOTA_CmdTempData instance;
    return instance;
}

}  // namespace trovix
