/*
 * Computes the check values that guard channel frames and wraps finished frames for Bluetooth. Two
 * lookup tables, built at compile time, drive the CRC-8 and CRC-16 loops; the special check byte
 * joins two CRC-16 runs whose seeds come from the channel settings, so building and checking a
 * frame must see the same seeds. Byte stuffing and the C08 packets are separate wrappers, and the
 * packets carry a plain sum checksum instead of a CRC.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelSettings.h"

#include <algorithm>
#include <array>

namespace trovix {

using platform::Bytes;

namespace {

constexpr std::array<std::uint8_t, 256> makeCrc8Table() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        // Bits pushed above bit 7 are left in place, since the test looks at bit 7 alone and the
        // mask below drops them. For i = 1, seven shifts give 0x80 and the eighth gives 0x100 ^
        // 0x07, stored as 07.
        for (int b = 0; b < 8; ++b) c = (c & 0x80) ? ((c << 1) ^ 0x07) : (c << 1);
        t[i] = static_cast<std::uint8_t>(c & 0xFF);
    }
    return t;
}
constexpr auto kCrc8Table = makeCrc8Table();

constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        // The index byte starts in the high half because this CRC takes its input from the top bit
        // down; entry 1 comes out as 0x1021.
        unsigned c = i << 8;
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
        t[i] = static_cast<std::uint16_t>(c & 0xFFFF);
    }
    return t;
}
constexpr auto kCrc16Table = makeCrc16Table();

const Bytes& startUpCommand() {
    static const Bytes b = platform::bytesFromHex("5507003F000003E801CE");
    return b;
}

}  // namespace

std::uint8_t CH3_getCRC8_CCITT(const std::uint8_t* data, int length) {
    std::uint8_t crc = 0;
    for (int i = 0; i < length; ++i) crc = kCrc8Table[crc ^ data[i]];
    return crc;
}

unsigned CH3_getSpecialCrc(const std::uint8_t* data, unsigned seed, int length) {
    unsigned crc = seed & 0xFFFF;
    // The top byte of the running value, XORed with the data byte, picks the table entry; the
    // outer mask keeps the value at 16 bits for the next round.
    for (int i = 0; i < length; ++i) crc = ((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFF]) & 0xFFFF;
    return crc;
}

std::uint8_t CH3_FrameChecks::CalculateCrc8(const Bytes& data) {
    return CH3_getCRC8_CCITT(data.data(), static_cast<int>(data.size()));
}

bool CH3_FrameChecks::isChecksumValid_Crc8(const Bytes& data, std::uint8_t cChecksum) {
    return CalculateCrc8(data) == cChecksum;
}

std::uint8_t CH3_FrameChecks::getSpecialCheckByte(const Bytes& payload) {
    const int n = static_cast<int>(payload.size());
    const unsigned sum = CH3_getSpecialCrc(payload.data(), CH3_ChannelSettings::specialCrcSeed1(), n) +
                         CH3_getSpecialCrc(payload.data(), CH3_ChannelSettings::specialCrcSeed2(), n);
    // A carry out of bit 15 is dropped. Runs of 0x1234 and 0x0F0F add up to 0x2143, and 0x43 ^
    // 0x21 gives 62.
    return static_cast<std::uint8_t>((sum & 0xFF) ^ ((sum >> 8) & 0xFF));
}

bool CH3_FrameChecks::validateSpCrc(const Bytes& data) {
    // Also keeps end() - 1 and back() below from touching an empty buffer.
    if (data.empty()) return true;
    const Bytes payload(data.begin(), data.end() - 1);
    // A mismatch would be "GALog_CHSF" on the driver's silent debug hook.
    return getSpecialCheckByte(payload) == data.back();
}

Bytes CH3_FrameChecks::addByteStuffing(const Bytes& data) {
    if (data.empty() || data == startUpCommand()) return data;
    Bytes out;
    // Room for the two markers and one escape per eight bytes; a frame with more escapes simply
    // grows the buffer.
    out.reserve(data.size() + data.size() / 8 + 2);
    out.push_back(0xAA);
    for (std::uint8_t b : data) {
        // The escape keeps a data byte from being read as a marker: 01 BB 02 leaves as AA 01 CC BB
        // 02 BB.
        if (b == 0xAA || b == 0xBB || b == 0xCC) out.push_back(0xCC);
        out.push_back(b);
    }
    out.push_back(0xBB);
    return out;
}

std::uint8_t CH3_FrameChecks::calculateC08_BleChecksum(const Bytes& data, int length) {
    unsigned sum = 0;
    // A negative length must be caught before the cast, which would turn it into a huge count; a
    // length past the end is cut to the data.
    const std::size_t n = length <= 0 ? 0 : std::min(data.size(), static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    // The outer mask turns 256 into 00 when the sum is a multiple of 256. For F0 01 05 the sum is
    // F6 and the checksum 0A, so a whole packet adds up to 0 modulo 256.
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

std::vector<Bytes> CH3_FrameChecks::repackageForC08_BLE_Array(const Bytes& frame, int subDataSizeInBle) {
    std::vector<Bytes> packets;
    // With one byte or none, nothing remains after the first byte is dropped, and rest[0] below
    // needs at least one.
    if (frame.size() <= 1) return packets;
    const Bytes rest(frame.begin() + 1, frame.end());
    if (rest[0] == 0xF1) {
        Bytes packet(rest.begin(), rest.end() - 1);
        packet.push_back(calculateC08_BleChecksum(packet, static_cast<int>(packet.size())));
        packets.push_back(std::move(packet));
        return packets;
    }
    // A size of 0 would never end the loop, and one above 255 does not fit
    // the packet's length byte.
    const std::size_t size = (subDataSizeInBle >= 1 && subDataSizeInBle <= 255)
                                 ? static_cast<std::size_t>(subDataSizeInBle)
                                 : static_cast<std::size_t>(kDefaultSubDataSizeInBle);
    // A rest of 200 bytes at size 80 gives payloads of 80, 80 and 40; the last packet is not
    // padded.
    for (std::size_t p = 0; p < rest.size();) {
        const std::size_t n = std::min(size, rest.size() - p);
        Bytes packet;
        packet.reserve(n + 3);
        packet.push_back(0xF0);
        packet.push_back(static_cast<std::uint8_t>(n));
        packet.insert(packet.end(), rest.begin() + static_cast<std::ptrdiff_t>(p),
                      rest.begin() + static_cast<std::ptrdiff_t>(p + n));
        // The sum also covers F0 and the length byte, so it has to be taken after the payload is
        // in and before the checksum is added.
        packet.push_back(calculateC08_BleChecksum(packet, static_cast<int>(packet.size())));
        packets.push_back(std::move(packet));
        p += n;
    }
    return packets;
}

}  // namespace trovix
