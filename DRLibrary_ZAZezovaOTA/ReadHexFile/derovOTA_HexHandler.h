// derovOTA_HexHandler: reads one firmware hex image for an update by hex (its
// 512-byte blocks, firmware MAC and info TLV, through derovOTA_Utility), and
// reads a hex file the app names from a bundle's resource folder.
//
// The host does not check the MACs of the 05 and 06 records: they go to the
// reader, which holds the keys for them.
//
// Stateless class operations; any thread (the update runs them on the thread
// of its step).
#pragma once

#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_FWBlock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Bundle;
}  // namespace platform

namespace trovix {

class derovOTA_HexHandler {
public:
    // YES when the image is usable: it parses, and its size is at least 1 and
    // a whole number of blocks. Then FWData holds its blocks, FWCMAC its
    // firmware MAC (nothing without a 05 record) and hexInfoString the data
    // fields of its 07 records joined, as hex text. On NO all three are empty.
    // The key arguments change nothing: the blocks stay as the file has them.
    static bool readHexFile(std::string_view hexText, const std::optional<platform::Bytes>& FWEncKey,
                            const std::optional<platform::Bytes>& FWCMACKey, int BlockSize,
                            std::optional<std::vector<derovOTA_FWBlock>>& FWData,
                            std::optional<platform::Bytes>& FWCMAC, std::string& hexInfoString);

    // The info TLV of the parser's 07 lines: of each piece between ":"s
    // longer than 10 characters, its 9th to third-last characters.
    static std::string infoTlvFromInfoLines(std::string_view infoLines);

    // The text of a named hex file, or the message of why it could not be
    // read ("Read hex file error 01 - Error: <reason>"); the update controller
    // reports that message as a setup error.
    struct HexFileContent {
        std::string text;
        std::optional<std::string> errorMessage;
    };
    // Reads `fileName` from the bundle's resource folder (the main bundle when
    // none is given) as UTF-8 and removes every carriage return. A name that is
    // empty, holds "/", "\", ".." or a NUL, or whose resolved path leaves the
    // folder (a symbolic link pointing out) is refused with the reason
    // "invalid file name".
    static HexFileContent getHexFileContentByHexFileName(const std::string& fileName,
                                                         const std::shared_ptr<const platform::Bundle>& bundle);
};

}  // namespace trovix
