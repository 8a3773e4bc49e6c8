// CH3_TrackDataDecoder: turns the card-data packet a reader sends after a
// swipe (or a chip read) into the card-data record: masked and clear card
// numbers, expiry date, cardholder name, key serial number, service code, the
// encrypted tracks and their lengths, all as texts ("PANLength" as a number).
// The first byte, the format ID, fixes the layout of the rest. Formats 0x60
// and 0x65 are themselves encrypted under the track key of
// CH3_ChannelSettings. The channel controller offers these operations under
// the same names, passing its current DRProjectCode.
//
// The packet comes from a reader: a packet shorter than the fields its format
// and flags announce gives an empty record; a failed check of the formats
// 0x60, 0x61 and 0x65 gives {"Error": "CRCError"}. Nothing is read past the
// end of the packet.
//
// Stateless class operations; any thread. Card data is never logged.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class CH3_TrackDataDecoder {
public:
    // The card-data record; nothing for an unknown format (or no bytes).
    // `drProjectCode` selects how a final-message packet (0x61) is read.
    static std::optional<platform::Dictionary> decodeTrackDataPacketFormat(const platform::Bytes& packet,
                                                                           int drProjectCode);
    // Format 0x65; any other first byte gives {"formatID": that byte} alone.
    static platform::Dictionary decodeTrackDataPacketFormat_0x65(const platform::Bytes& packet);
    // Items of one tag byte, one length byte and the value: tag ("%02X") ->
    // value hex. Reading ends at an item that runs past the end or when fewer
    // than 2 bytes remain.
    static platform::Dictionary decodeTlv_FID65_CSwiper(const platform::Bytes& data);

    // Triple-DES CBC (zero vector, no padding) decryption under the track key,
    // of hex text or bytes; and the matching encryption.
    static platform::Bytes getTempData1(const std::string& hex);
    static platform::Bytes getTempData2(const platform::Bytes& data);
    static platform::Bytes getTempData3(const platform::Bytes& data);
};

}  // namespace trovix
