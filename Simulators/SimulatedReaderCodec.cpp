/*
 * Encodes and decodes the layers of the reader's traffic as byte vectors, with no state kept
 * between calls. Outgoing, a payload command becomes the channel data of a C11 frame, and a C05
 * frame is complete with its CRC before it is stuffed; incoming, the same steps run in reverse.
 * The frame parsers return nullopt when the bytes cannot be split into fields, but report a wrong
 * check byte through a flag, so a caller can still read what arrived.
 */
#include "Simulators/SimulatedReaderCodec.h"

#include "Platform/Crypto/Cipher.h"

#include <algorithm>

namespace simulators {

using platform::Bytes;

std::uint8_t SimulatedReaderCodec::crc8(const Bytes& data, std::size_t from, std::size_t count) {
    // Bit by bit on purpose: the driver uses a table.
    std::uint8_t crc = 0;
    // The default count means "to the end" and is tested first, because adding a non-zero from to
    // it would wrap around. Any other range is clipped to the data, so a range starting past the
    // end yields 0.
    const std::size_t end = count == static_cast<std::size_t>(-1) ? data.size() : std::min(data.size(), from + count);
    for (std::size_t i = from; i < end; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

namespace {

std::uint16_t crc16(const Bytes& data, std::uint16_t seed) {
    std::uint16_t crc = seed;
    for (std::uint8_t byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void putLength(Bytes& out, std::size_t length) {
    out.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
}

}  // namespace

std::uint8_t SimulatedReaderCodec::specialCheckByte(const Bytes& payload) {
    // Each CRC is widened before the addition so that the carry survives, and the masks below then
    // drop it. For an empty payload both runs return their seeds: FFFF + 1D0F = 11D0E, and 0E XOR
    // 1D gives 13.
    const unsigned sum = static_cast<unsigned>(crc16(payload, kSpecialCrcSeed1)) + crc16(payload, kSpecialCrcSeed2);
    return static_cast<std::uint8_t>((sum & 0xFF) ^ ((sum >> 8) & 0xFF));
}

Bytes SimulatedReaderCodec::c11Frame(const Bytes& channelData, std::uint8_t status, std::uint8_t block) {
    Bytes frame{status, block};
    // The length field has two bytes, so channel data must stay below 65536 bytes; 300 bytes are
    // announced as 01 2C.
    putLength(frame, channelData.size());
    frame.insert(frame.end(), channelData.begin(), channelData.end());
    frame.push_back(crc8(frame));
    return frame;
}

Bytes SimulatedReaderCodec::channelAck(std::uint8_t channelStatus) {
    // Only the low three bits reach the frame, so 1 gives the NACK 01 00 00 00 16, while 8 would
    // come out as an ACK.
    return c11Frame({}, static_cast<std::uint8_t>(channelStatus & 0x07), 0);
}

Bytes SimulatedReaderCodec::payloadCommand(const std::string& commandIdHex, const Bytes& tlvData, std::uint8_t status) {
    Bytes payload = platform::bytesFromHex(commandIdHex);
    payload.push_back(status);
    putLength(payload, tlvData.size());
    payload.insert(payload.end(), tlvData.begin(), tlvData.end());
    // This CRC covers the command alone. Once wrapped by c11Frame, the bytes are covered a second
    // time by the frame's own CRC.
    payload.push_back(crc8(payload));
    return payload;
}

Bytes SimulatedReaderCodec::c05Frame(std::uint8_t cmdID, std::uint8_t status, const Bytes& data) {
    Bytes frame{cmdID};
    // For F1 the status argument is ignored and the data follows the ID directly, which is why
    // c05Ack passes the acknowledged ID and its status as data.
    if (cmdID != 0xF1) {
        frame.push_back(status);
        putLength(frame, data.size());
    }
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(crc8(frame));
    return frame;
}

Bytes SimulatedReaderCodec::stuff(const Bytes& frame) {
    Bytes out{0xAA};
    for (std::uint8_t b : frame) {
        // The CRC is escaped like any other byte, so a bare BB can stand only at the end. The
        // frame 01 BB becomes AA 01 CC BB BB.
        if (b == 0xAA || b == 0xBB || b == 0xCC) out.push_back(0xCC);
        out.push_back(b);
    }
    out.push_back(0xBB);
    return out;
}

std::optional<Bytes> SimulatedReaderCodec::unstuff(const Bytes& stuffed) {
    if (stuffed.size() < 2 || stuffed.front() != 0xAA) return std::nullopt;
    Bytes out;
    for (std::size_t i = 1; i < stuffed.size(); ++i) {
        const std::uint8_t b = stuffed[i];
        if (b == 0xCC) {
            if (i + 1 >= stuffed.size()) return std::nullopt;
            // The byte after CC is taken as it is and skipped by the loop, so an escaped BB does
            // not end the frame. An input such as AA CC BB therefore runs out without a terminator
            // and gives nullopt.
            out.push_back(stuffed[++i]);
        } else if (b == 0xBB) {
            return i + 1 == stuffed.size() ? std::optional<Bytes>(out) : std::nullopt;
        } else {
            out.push_back(b);
        }
    }
    return std::nullopt;
}

std::optional<SimulatedReaderCodec::C11> SimulatedReaderCodec::parseC11(const Bytes& frame) {
    if (frame.size() < 5) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(frame[2]) * 256 + frame[3];
    // Four header bytes and the CRC make up the 5. Bytes beyond the announced length are tolerated
    // and ignored.
    if (frame.size() < length + 5) return std::nullopt;
    C11 c;
    c.status = frame[0];
    c.block = frame[1];
    c.channelData.assign(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    c.crcOk = crc8(frame, 0, length + 4) == frame[length + 4];
    return c;
}

std::string SimulatedReaderCodec::payloadCommandId(const Bytes& payload) {
    if (payload.size() < 2) return "";
    return platform::hexFromBytes(payload.data(), 2);
}

std::optional<SimulatedReaderCodec::C08> SimulatedReaderCodec::parseC08(const Bytes& packet) {
    if (packet.size() < 2) return std::nullopt;
    C08 c;
    c.type = packet[0];
    unsigned sum = 0;
    if (packet[0] == 0xF0) {
        const std::size_t n = packet[1];
        // An F0 packet must match its count exactly: type, count and check byte are the 3. Other
        // types have no count, so everything between the first and last byte is payload.
        if (packet.size() != n + 3) return std::nullopt;
        c.payload.assign(packet.begin() + 2, packet.begin() + 2 + static_cast<std::ptrdiff_t>(n));
    } else {
        c.payload.assign(packet.begin() + 1, packet.end() - 1);
    }
    for (std::size_t i = 0; i + 1 < packet.size(); ++i) sum += packet[i];
    // The cast turns 256 into 0 when the sum is a multiple of 256. For F0 01 05 the sum is F6, so
    // the last byte must be 0A.
    c.checksumOk = static_cast<std::uint8_t>(256 - (sum & 0xFF)) == packet.back();
    return c;
}

// ---------------------------------------------------------------- legacy frames

std::optional<SimulatedReaderCodec::C05> SimulatedReaderCodec::parseC05(const Bytes& frame) {
    if (frame.empty()) return std::nullopt;
    C05 out;
    out.cmdID = frame[0];
    std::size_t dataStart = 1;
    std::size_t length = 0;
    if (out.cmdID == 0xF1) {
        if (frame.size() < 2) return std::nullopt;
        // Without a length field, everything between the ID and the CRC is data, so the frame must
        // be passed without trailing bytes. The status field stays 0 here; the one c05Ack sends is
        // the second data byte.
        length = frame.size() - 2;
    } else {
        if (frame.size() < 5) return std::nullopt;
        out.status = frame[1];
        length = (static_cast<std::size_t>(frame[2]) << 8) | frame[3];
        dataStart = 4;
        if (frame.size() < dataStart + length + 1) return std::nullopt;
    }
    out.data.assign(frame.begin() + static_cast<std::ptrdiff_t>(dataStart),
                    frame.begin() + static_cast<std::ptrdiff_t>(dataStart + length));
    out.crcOk = crc8(frame, 0, dataStart + length) == frame[dataStart + length];
    return out;
}

Bytes SimulatedReaderCodec::c05Ack(std::uint8_t cmdID, std::uint8_t status) { return c05Frame(0xF1, 0, Bytes{cmdID, status}); }

Bytes SimulatedReaderCodec::withBadCheckByte(Bytes frame) {
    // XOR with a non-zero constant always changes the byte. Apply this before stuff, since the
    // last byte of a stuffed frame is its BB terminator.
    if (!frame.empty()) frame.back() = static_cast<std::uint8_t>(frame.back() ^ 0x5A);
    return frame;
}

Bytes SimulatedReaderCodec::legacyEncipher(const Bytes& data, const Bytes& sessionToken) {
    Bytes plain = data;
    // The CRC goes in before the padding: seven data bytes plus the CRC fill one DES block, and
    // PKCS#7 then adds a whole second one. A cipher failure yields an empty result, which a
    // successful call cannot return.
    plain.push_back(crc8(data));
    return platform::Cipher::encrypt(platform::CipherAlgorithm::DES, platform::CipherMode::CBC,
                                     platform::CipherPadding::PKCS7, sessionToken,
                                     platform::Cipher::zeroIV(platform::CipherAlgorithm::DES), plain)
        .value_or(Bytes{});
}

std::optional<Bytes> SimulatedReaderCodec::legacyDecipher(const Bytes& enciphered, const Bytes& sessionToken) {
    auto plain = platform::Cipher::decrypt(platform::CipherAlgorithm::DES, platform::CipherMode::CBC,
                                           platform::CipherPadding::PKCS7, sessionToken,
                                           platform::Cipher::zeroIV(platform::CipherAlgorithm::DES), enciphered);
    // The plain text holds at least the CRC byte. Empty data is valid and comes back as an empty
    // vector, distinct from nullopt.
    if (!plain || plain->empty()) return std::nullopt;
    Bytes data(plain->begin(), plain->end() - 1);
    if (crc8(data) != plain->back()) return std::nullopt;
    return data;
}

}  // namespace simulators
