// derovOTA_DecodedHexClass: one image of a hex text, prepared for an update
// by hex: its info TLV, its blocks enciphered afresh under the image's PLK
// (one CBC chain over the whole image) with the X9.19 MAC of each block and
// of the whole image under its MACK, the file's own firmware MAC, and the
// key set that did it. The update controller makes one per image when the
// reader's device information arrives and keeps the chosen image's values.
//
// Owned by the update controller, used on its queue only. The key set wipes
// its keys when the last holder lets go of it.
#pragma once

#include "DRLibrary_ZAZezovaOTA/Encryption/derovOTA_OTAByHexUtility.h"

#include <memory>
#include <string>
#include <vector>

namespace trovix {

class derovOTA_DecodedHexClass {
public:
    std::string record07RawHexString;
    std::vector<std::string> Array_EncFW;
    std::vector<std::string> Array_FWBlockMAC;
    std::string macForSignFWString;
    std::string macFromHexFile;
    std::shared_ptr<derovOTA_OTAByHexUtility> objOTAByHexUtility;
};

}  // namespace trovix
