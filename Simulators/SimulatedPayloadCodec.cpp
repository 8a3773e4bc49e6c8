/*
 * Turns payload commands and TLV data into bytes and back, and works out the session token that
 * enciphers them. A handshake yields the token; encipher and decipher then wrap the whole command,
 * and parse takes the plain bytes, whose data goes on to parseTlv. No state is kept between calls.
 * Short or damaged input is reported through nullopt, flags or a partial result.
 */
#include "Simulators/SimulatedPayloadCodec.h"

#include "Platform/Crypto/Cipher.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <algorithm>
#include <cstdio>

namespace simulators {

using platform::Bytes;
using platform::Cipher;
using platform::CipherAlgorithm;
using platform::CipherMode;
using platform::CipherPadding;

namespace {

// Doubles an 8-byte value into a 16-byte two-key triple DES key. A first byte of 11 gives 11 XOR
// 0F = 1E as the ninth byte.
Bytes key(const Bytes& x) {
    const Bytes mask = platform::bytesFromHex(SimulatedPayloadCodec::kKeyMaskHex);
    Bytes k = x;
    for (std::size_t i = 0; i < 8 && i < x.size(); ++i) k.push_back(x[i] ^ mask[i]);
    return k;
}

// ECB does not chain blocks, so the vector is there just to fill the argument. With no padding the
// data must be whole 8-byte blocks; a refusal comes back as empty bytes.
Bytes ecb(bool encrypt, const Bytes& k, const Bytes& data) {
    const Bytes iv = Cipher::zeroIV(CipherAlgorithm::TripleDES);
    auto out = encrypt ? Cipher::encrypt(CipherAlgorithm::TripleDES, CipherMode::ECB, CipherPadding::None, k, iv, data)
                       : Cipher::decrypt(CipherAlgorithm::TripleDES, CipherMode::ECB, CipherPadding::None, k, iv, data);
    return out.value_or(Bytes{});
}

}  // namespace

std::optional<SimulatedPayloadCodec::Payload> SimulatedPayloadCodec::parse(const Bytes& payload) {
    // Six bytes is a command without data: two of ID, one of status, two of length and the CRC.
    if (payload.size() < 6) return std::nullopt;
    Payload p;
    char id[8];
    std::snprintf(id, sizeof id, "%02X%02X", payload[0], payload[1]);
    p.commandId = id;
    p.status = payload[2];
    p.declaredLength = static_cast<std::size_t>(payload[3]) << 8 | payload[4];
    p.lengthOk = payload.size() == p.declaredLength + 6;
    // The clamp keeps the copy inside the payload when the declared length is too large; lengthOk
    // tells the caller of the mismatch.
    const std::size_t available = std::min(p.declaredLength, payload.size() - 5);
    p.data.assign(payload.begin() + 5, payload.begin() + 5 + static_cast<long>(available));
    p.crcOk = SimulatedReaderCodec::crc8(payload, 0, payload.size() - 1) == payload.back();
    return p;
}

// The length form follows the size: 200 bytes give 81 C8, 300 bytes give 82 01 2C. The value must
// stay below 65,536 bytes, as two length bytes are the longest form written.
Bytes SimulatedPayloadCodec::tlv(const std::string& tagHex, const Bytes& value) {
    Bytes out = platform::bytesFromHex(tagHex);
    const std::size_t n = value.size();
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::map<std::string, Bytes> SimulatedPayloadCodec::parseTlv(const Bytes& data) {
    std::map<std::string, Bytes> out;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t tagStart = i;
        // A tag whose low five bits are all set goes on while bit 8 is set.
        if ((data[i++] & 0x1F) == 0x1F)
            while (i < data.size() && (data[i++] & 0x80)) {
            }
        // A tag with no length byte after it ends the parse; entries read before it are kept.
        if (i >= data.size()) break;
        const std::string tag = platform::hexFromBytes(data.data() + tagStart, i - tagStart);
        std::size_t length = data[i++];
        if (length == 0x81 || length == 0x82) {
            const std::size_t count = length & 0x7F;
            if (i + count > data.size()) break;
            length = 0;
            for (std::size_t k = 0; k < count; ++k) length = length << 8 | data[i++];
        }
        if (i + length > data.size()) break;
        // A tag that occurs twice keeps its last value.
        out[tag] = Bytes(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + length));
        i += length;
    }
    return out;
}

std::vector<std::string> SimulatedPayloadCodec::tagList(const Bytes& data) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t tagStart = i;
        // No lengths stand between these tags: DE DF 0A splits into DE and DF0A, since DF has its
        // low five bits set and 0A ends the tag.
        bool more = (data[i++] & 0x1F) == 0x1F;
        while (more && i < data.size()) more = (data[i++] & 0x80) != 0;
        if (more) break;  // cut off
        out.push_back(platform::hexFromBytes(data.data() + tagStart, i - tagStart));
    }
    return out;
}

// The padding adds 1 to 8 bytes, so a 16-byte payload becomes 24. A refused cipher call gives
// empty bytes.
Bytes SimulatedPayloadCodec::encipher(const Bytes& payload, const Bytes& sessionToken) {
    return Cipher::encrypt(CipherAlgorithm::DES, CipherMode::CBC, CipherPadding::PKCS7, sessionToken,
                           Cipher::zeroIV(CipherAlgorithm::DES), payload)
        .value_or(Bytes{});
}

std::optional<Bytes> SimulatedPayloadCodec::decipher(const Bytes& enciphered, const Bytes& sessionToken) {
    return Cipher::decrypt(CipherAlgorithm::DES, CipherMode::CBC, CipherPadding::PKCS7, sessionToken,
                           Cipher::zeroIV(CipherAlgorithm::DES), enciphered);
}

// Both values must be 8 bytes: each then makes a 16-byte key, and the random number is one whole
// cipher block.
SimulatedPayloadCodec::Handshake SimulatedPayloadCodec::handshake(const Bytes& vendorToken, const Bytes& randomNumber) {
    const Bytes vendorKey = key(vendorToken);
    Handshake h;
    h.encRandomNumberAndKcv = ecb(true, vendorKey, randomNumber);
    const Bytes check = ecb(true, key(randomNumber), platform::bytesFromHex(kCheckBlockHex));
    // Three check bytes after the 8 enciphered ones let the host confirm that it recovered the
    // same random number.
    h.encRandomNumberAndKcv.insert(h.encRandomNumberAndKcv.end(), check.begin(), check.begin() + 3);
    const Bytes mask = platform::bytesFromHex(kTokenMaskHex);
    Bytes masked = randomNumber;
    for (std::size_t i = 0; i < masked.size() && i < mask.size(); ++i) masked[i] ^= mask[i];
    h.sessionToken = ecb(true, vendorKey, masked);
    return h;
}

}  // namespace simulators
