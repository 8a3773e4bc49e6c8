// The simulated card reader's own codec for the current reader protocol's
// payload commands and session, written from the protocol's description and
// sharing no code with the driver:
//
//   Payload command: command ID (2 bytes), status, Len (2 bytes, big-endian),
//       TLV data, CRC-8 over all bytes before it (SimulatedReaderCodec's).
//   TLV: tags as their hex text, lengths 1 byte below 128, 81 xx below 256,
//       82 xx xx above.
//   Session: the whole payload command PKCS#7-padded and DES-CBC enciphered
//       (zero vector) under the 8-byte session token (platform::Cipher).
//   Handshake (the reader's side): a handshake key of an 8-byte value X is X
//       followed by X XOR the key mask (triple DES, keys 1 2 1). The reader
//       picks a random number R, sends DF826F = 3DES-ECB(R) under the key of
//       the vendor token, then the first 3 bytes of 3DES-ECB(check block)
//       under the key of R; the session token is 3DES-ECB(R XOR token mask)
//       under the key of the vendor token.
//
// The three handshake values are the driver's documented test defaults
// (EmvDevice3_SessionSettings), duplicated here because the simulator links
// only the platform layer; keep them equal.
//
// Pure functions; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simulators {

class SimulatedPayloadCodec {
public:
    static constexpr const char* kKeyMaskHex = "0F1E2D3C4B5A6978";
    static constexpr const char* kCheckBlockHex = "0000000000000000";
    static constexpr const char* kTokenMaskHex = "A5C3E18796B4D2F0";

    // One payload command taken apart.
    struct Payload {
        std::string commandId;  // "8000"
        std::uint8_t status = 0;
        std::size_t declaredLength = 0;
        platform::Bytes data;  // the data bytes that are there
        bool lengthOk = false;  // size is declared length + 6
        bool crcOk = false;
    };
    // nullopt when shorter than 6 bytes.
    static std::optional<Payload> parse(const platform::Bytes& payload);

    static platform::Bytes tlv(const std::string& tagHex, const platform::Bytes& value);
    // Flat: tag hex -> value bytes; stops at anything cut off.
    static std::map<std::string, platform::Bytes> parseTlv(const platform::Bytes& data);
    // A tag list (a device-information request's DF0A) taken apart into its
    // tags as hex text, in order; a cut-off last tag is left out.
    static std::vector<std::string> tagList(const platform::Bytes& data);

    static platform::Bytes encipher(const platform::Bytes& payload, const platform::Bytes& sessionToken);
    static std::optional<platform::Bytes> decipher(const platform::Bytes& enciphered,
                                                   const platform::Bytes& sessionToken);

    struct Handshake {
        platform::Bytes encRandomNumberAndKcv;  // 11 bytes, the DF826F value
        platform::Bytes sessionToken;            // 8 bytes
    };
    static Handshake handshake(const platform::Bytes& vendorToken, const platform::Bytes& randomNumber);
};

}  // namespace simulators
