// derovOTA_Utility: the parser of one firmware hex image, Intel HEX records
// with three types of the update's own:
//
//   00 data        bytes at (upper address << 16) + record address
//   01 end of file nothing inside an image (it separates images)
//   02, 04         the two data bytes become the upper 16 bits of the address
//   03             ignored
//   05 firmware MAC its first 4 data bytes; a later one replaces an earlier
//   06 block MAC   block address (4 bytes, low 24 bits used), block size (4
//                  bytes, must be the parse's block size), the block's MAC (8)
//   07 info        the data of all 07 records in order form the info TLV
//
// The image spans 0 up to 1 MB in blocks of the block size (512 in the
// update). A data record starting exactly at a block's first address starts
// that block with zeros; every data record is copied into the block it starts
// or falls in. The image size is the highest end address of the data records.
//
// An image is refused (the result says hexSize 0 and gives no blocks) when a
// record's bytes do not sum to 0 modulo 256, a record line holds a character
// that is neither a hex digit nor a space or no whole byte, a data record
// falls outside the block started last or crosses its end, an address record
// has fewer than 2 data bytes, a firmware-MAC record fewer than 4, a block-MAC
// record fewer than 16 or another block size or a block at or past 1 MB, or
// data reaches beyond 1 MB. Records shorter than their count says are skipped.
// Every index and copy is checked before it is made: the text is outside
// input.
//
// Stateless class operations; any thread.
#pragma once

#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_FWBlock.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovix {

class derovOTA_Utility {
public:
    // Addresses of an image: 0 up to this.
    static constexpr std::uint32_t kImageLimit = 0x100000;

    // Parses one image (lines split at any line break; only lines starting
    // with ":" count) into {"hexSize": the image size, "hexInfoString": the
    // 07 record lines, ":" included, joined}; FWData gets blocks 0 to
    // hexSize / BlockSize - 1, FWCMAC the firmware MAC (nothing without a 05
    // record) and RealHexSize the image size. A refused image gives only
    // {"hexSize": 0}, no blocks, no MAC and RealHexSize 0.
    static platform::Dictionary ProcessHex(std::string_view hexText, int BlockSize,
                                           std::optional<std::vector<derovOTA_FWBlock>>& FWData,
                                           std::optional<platform::Bytes>& FWCMAC, int& RealHexSize);

    // A record's text after the ":" as bytes: spaces skipped, two hex digits
    // per byte, a last single digit dropped. Empty for a text with any other
    // character or fewer than two digits.
    static platform::Bytes String2Hex(std::string_view text);
};

}  // namespace trovix
