// Feeds arbitrary bytes to the track-packet decoder under each project code
// the 0x61 format distinguishes, and to the 0x65 decoder directly. The first
// byte of every other run is forced to a known format ID so that every format
// is reached often.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TrackDataDecoder.h"

#include <cstddef>
#include <cstdint>

using namespace trovix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kFormats[] = {0x02, 0x16, 0x1C, 0x36, 0x46, 0x54, 0x55, 0x60, 0x61, 0x64, 0x65};
    platform::Bytes packet(data, data + size);
    for (int project : {0, 7, 13}) CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, project);
    CH3_TrackDataDecoder::decodeTrackDataPacketFormat_0x65(packet);
    if (size >= 2) {
        packet[0] = kFormats[data[0] % sizeof kFormats];
        for (int project : {0, 7}) CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, project);
    }
    CH3_TrackDataDecoder::getTempData2(packet);
    return 0;
}
