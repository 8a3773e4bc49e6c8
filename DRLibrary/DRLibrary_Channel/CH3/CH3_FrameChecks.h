// The check routines of the channel frames: the CRC-8 of every frame, the
// special check byte of the legacy commands 27 and 43, the AABB byte stuffing
// of Bluetooth frames and the C08 packets of one Bluetooth LE reader family.
// The channel controller offers CalculateCrc8, isChecksumValid_Crc8 and
// validateSpCrc under the same names. Stateless (the special check byte reads
// its two seeds from CH3_ChannelSettings); any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <vector>

namespace trovix {

// CRC-8 with polynomial 0x07, initial value 00, no reflection, no final XOR
// ("123456789" gives F4), through a 256-entry table. 00 for length <= 0.
std::uint8_t CH3_getCRC8_CCITT(const std::uint8_t* data, int length);
// One table-driven run of the CRC-16 with polynomial 0x1021 (not reflected)
// from `seed`; the seed itself for length <= 0.
unsigned CH3_getSpecialCrc(const std::uint8_t* data, unsigned seed, int length);

class CH3_FrameChecks {
public:
    static constexpr int kDefaultSubDataSizeInBle = 80;

    static std::uint8_t CalculateCrc8(const platform::Bytes& data);
    static bool isChecksumValid_Crc8(const platform::Bytes& data, std::uint8_t cChecksum);

    // The special check byte of a payload: the two CRC-16 runs (one from each
    // seed) added, then the low byte of the sum XOR the next byte up.
    static std::uint8_t getSpecialCheckByte(const platform::Bytes& payload);
    // YES when the last byte is the special check byte of the bytes before it
    // (empty input passes).
    static bool validateSpCrc(const platform::Bytes& data);

    // AA, every byte (AA, BB and CC preceded by CC), BB. Empty input and the
    // exact Bluetooth start-up command come back unchanged.
    static platform::Bytes addByteStuffing(const platform::Bytes& data);

    // Drops the frame's first byte and cuts the rest into packets F0, n,
    // payload, checksum of at most `subDataSizeInBle` payload bytes; a rest
    // starting with F1 (an acknowledgement) becomes one packet of the rest
    // without its last byte, then the checksum. A size outside 1..255 (the
    // length field is one byte) takes the default 80.
    static std::vector<platform::Bytes> repackageForC08_BLE_Array(const platform::Bytes& frame,
                                                                  int subDataSizeInBle = kDefaultSubDataSizeInBle);
    // 256 minus the byte sum of the first `length` bytes, modulo 256.
    static std::uint8_t calculateC08_BleChecksum(const platform::Bytes& data, int length);
};

}  // namespace trovix
