// The simulated card reader's own frame codec, written from the channel
// protocol's description and sharing no code with the driver's frame
// builder, so that a fault there cannot be mirrored here:
//
//   C11 (current protocol on Bluetooth): Status, Block, Len (2 bytes,
//       big-endian), channel data, CRC-8 over all bytes before it. An
//       acknowledgement carries no channel data: 00 00 00 00 00 is an ACK,
//       01 00 00 00 16 a NACK for a CRC error.
//   Payload command (inside a C11 frame): command ID (2 bytes), status,
//       Len (2 bytes), TLV data, CRC-8.
//   C05 (legacy commands, the Init "P"): CmdID, Status, Len (2 bytes), data,
//       CRC-8; the acknowledgement F1 has no Status and no Len.
//   AABB stuffing (C05 frames on Bluetooth): AA, every byte with AA, BB and
//       CC escaped by a CC in front, BB.
//   C08 packet (one Bluetooth LE reader family): F0, n, n payload bytes,
//       the two's complement of the byte sum.
//   CRC-8: polynomial 07, start 00, not reflected, no final XOR.
//   Special check byte of the legacy answers 27 and 43: two CRC-16 runs
//       (polynomial 1021) from two seeds, summed; low byte XOR high byte.
//
// Pure functions; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simulators {

class SimulatedReaderCodec {
public:
    // The Bluetooth start-up exchange.
    static constexpr const char* kStartUpCommandHex = "5507003F000003E801CE";
    static constexpr const char* kStartUpAnswerHex = "6607003F000003E801BD";

    // The seeds of the special check byte, the channel layer's default
    // setting (CH3_ChannelSettings: 0xFFFF and 0x1D0F), duplicated here
    // because the simulator links only the platform layer; keep them equal.
    static constexpr std::uint16_t kSpecialCrcSeed1 = 0xFFFF;
    static constexpr std::uint16_t kSpecialCrcSeed2 = 0x1D0F;

    static std::uint8_t crc8(const platform::Bytes& data, std::size_t from = 0,
                             std::size_t count = static_cast<std::size_t>(-1));
    static std::uint8_t specialCheckByte(const platform::Bytes& payload);

    // A C11 frame around `channelData`.
    static platform::Bytes c11Frame(const platform::Bytes& channelData, std::uint8_t status = 0,
                                    std::uint8_t block = 0);
    // A channel acknowledgement with this channel status (0 ACK, else NACK).
    static platform::Bytes channelAck(std::uint8_t channelStatus);
    // A payload command: `commandIdHex` is four hex digits ("8000").
    static platform::Bytes payloadCommand(const std::string& commandIdHex, const platform::Bytes& tlvData,
                                          std::uint8_t status = 0);
    // A C05 legacy frame (no preamble, no dummy byte).
    static platform::Bytes c05Frame(std::uint8_t cmdID, std::uint8_t status, const platform::Bytes& data);
    static platform::Bytes stuff(const platform::Bytes& frame);
    // Undoes the stuffing of one whole AA ... BB frame; nullopt when the
    // input is not one.
    static std::optional<platform::Bytes> unstuff(const platform::Bytes& stuffed);

    // One received C11 frame taken apart.
    struct C11 {
        std::uint8_t status = 0;
        std::uint8_t block = 0;
        platform::Bytes channelData;
        bool crcOk = false;
    };
    // nullopt when shorter than its header or its announced length.
    static std::optional<C11> parseC11(const platform::Bytes& frame);
    // The command ID ("8000") of a payload command, or "" when too short.
    static std::string payloadCommandId(const platform::Bytes& payload);

    // One C08 packet taken apart.
    struct C08 {
        std::uint8_t type = 0;
        platform::Bytes payload;
        bool checksumOk = false;
    };
    static std::optional<C08> parseC08(const platform::Bytes& packet);

    // One legacy C05 frame taken apart: ID, status, length-announced data and
    // its CRC-8; an acknowledgement (0xF1) has no status and no length.
    struct C05 {
        std::uint8_t cmdID = 0;
        std::uint8_t status = 0;
        platform::Bytes data;
        bool crcOk = false;
    };
    // nullopt when shorter than its header or its announced length.
    static std::optional<C05> parseC05(const platform::Bytes& frame);
    // The reader's legacy acknowledgement of `cmdID` with `status` (0 taken,
    // any other a refusal or a bad check byte).
    static platform::Bytes c05Ack(std::uint8_t cmdID, std::uint8_t status);
    // The frame with its last byte (the check byte) made wrong.
    static platform::Bytes withBadCheckByte(platform::Bytes frame);
    // The legacy session cipher: the data with its CRC-8 appended, padded
    // (PKCS#7) and enciphered with DES-CBC under the session token; the
    // frame's status then carries bit 0x40.
    static constexpr std::uint8_t kLegacyEncryptedStatusBit = 0x40;
    static platform::Bytes legacyEncipher(const platform::Bytes& data, const platform::Bytes& sessionToken);
    // The data back; nullopt when it does not decipher or its CRC-8 is wrong.
    static std::optional<platform::Bytes> legacyDecipher(const platform::Bytes& enciphered,
                                                         const platform::Bytes& sessionToken);
};

}  // namespace simulators
