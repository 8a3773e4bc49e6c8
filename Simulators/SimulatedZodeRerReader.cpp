/*
 * Produces stuffed legacy frames for a script to send, and reads back what the host sent. The
 * reply builders assemble their data and pass it through frame, which stuffs last, over the
 * complete frame. For an enciphered exchange, sessionReply and sessionToken need the same vendor
 * token and random number, and the resulting token then goes to enciphered.
 */
#include "Simulators/SimulatedZodeRerReader.h"

#include "Platform/Crypto/Cipher.h"
#include "Simulators/SimulatedPayloadCodec.h"

#include <algorithm>

namespace simulators {

using platform::Bytes;

namespace {
Bytes tlv(const Bytes& tag, const Bytes& value) {
    Bytes out = tag;
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
}  // namespace

Bytes SimulatedZodeRerReader::frame(std::uint8_t cmdID, const Bytes& data, std::uint8_t status) {
    return SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(cmdID, status, data));
}

Bytes SimulatedZodeRerReader::ack(std::uint8_t cmdID, std::uint8_t status) {
    return SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Ack(cmdID, status));
}

Bytes SimulatedZodeRerReader::initReply(std::uint8_t major, std::uint8_t minor) {
    return frame(0x51, Bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, major, minor});
}

Bytes SimulatedZodeRerReader::sessionReply(const Bytes& vendorToken, const Bytes& randomNumber,
                                           const std::string& sessionMode, bool right) {
    Bytes other = vendorToken;
    // Flipping bits in each byte gives a different token, so the handshake values come out wrong
    // while the frame around them stays well formed.
    for (auto& b : other) b ^= 0x5A;
    const auto handshake = SimulatedPayloadCodec::handshake(right ? vendorToken : other, randomNumber);
    Bytes data = tlv({0xDF, 0x83, 0x03}, platform::bytesFromHex(sessionMode));
    const Bytes enc = tlv({0xDF, 0x82, 0x6F}, handshake.encRandomNumberAndKcv);
    data.insert(data.end(), enc.begin(), enc.end());
    return frame(0x53, data);
}

Bytes SimulatedZodeRerReader::sessionToken(const Bytes& vendorToken, const Bytes& randomNumber) {
    // Runs the same handshake as sessionReply, so equal inputs give the token that belongs to a
    // reply made with right set.
    return SimulatedPayloadCodec::handshake(vendorToken, randomNumber).sessionToken;
}

Bytes SimulatedZodeRerReader::enciphered(std::uint8_t cmdID, const Bytes& data, const Bytes& token, bool badCheck) {
    Bytes plain = data;
    const std::uint8_t check = SimulatedReaderCodec::crc8(data);
    // The check byte is enciphered along with the data, and inverting it spoils only this inner
    // check. Seven data bytes plus the check fill one 8-byte DES block, so PKCS#7 adds a whole
    // further block and the body is 16 bytes.
    plain.push_back(badCheck ? static_cast<std::uint8_t>(check ^ 0xFF) : check);
    // If the encryption fails, the frame goes out with an empty body.
    const Bytes body = platform::Cipher::encrypt(platform::CipherAlgorithm::DES, platform::CipherMode::CBC,
                                                 platform::CipherPadding::PKCS7, token,
                                                 platform::Cipher::zeroIV(platform::CipherAlgorithm::DES), plain)
                           .value_or(Bytes{});
    return frame(cmdID, body, SimulatedReaderCodec::kLegacyEncryptedStatusBit);
}

Bytes SimulatedZodeRerReader::block(std::uint8_t cmdID, int total, int index, const Bytes& data) {
    Bytes payload{static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(index)};
    payload.insert(payload.end(), data.begin(), data.end());
    return frame(cmdID, payload);
}

std::vector<Bytes> SimulatedZodeRerReader::blocks(std::uint8_t cmdID, const Bytes& data, std::size_t blockSize) {
    std::vector<Bytes> out;
    // A block size of 0 counts as 1, which avoids a division by zero below.
    const std::size_t size = blockSize == 0 ? 1 : blockSize;
    // Rounds up: 25 bytes in blocks of 10 give (25 + 9) / 10 = 3, the last holding 5. Empty data
    // gives 0 and so no frame at all.
    const int total = static_cast<int>((data.size() + size - 1) / size);
    for (int i = 0; i < total; ++i) {
        const std::size_t from = static_cast<std::size_t>(i) * size;
        const std::size_t n = std::min(size, data.size() - from);
        out.push_back(block(cmdID, total, i + 1,
                            Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                                  data.begin() + static_cast<std::ptrdiff_t>(from + n))));
    }
    return out;
}

Bytes SimulatedZodeRerReader::swipePacket(const Swipe& swipe) {
    // FE sets all seven field flags whatever the Swipe holds, so the fields must be filled and
    // added in this order. The defaults make 137 bytes.
    Bytes p{0x54, 0x00, 0xFE};
    const auto add = [&p](const Bytes& b) { p.insert(p.end(), b.begin(), b.end()); };
    p.push_back(static_cast<std::uint8_t>(swipe.panLength));
    add(platform::bytesFromHex(swipe.panFirst));
    add(platform::bytesFromHex(swipe.panLast));
    add(platform::bytesFromHex(swipe.expiry));
    std::string name = swipe.name;
    // The name has no length byte, so it is padded with blanks or cut to exactly 26 characters:
    // DOE/JANE gets 18 blanks.
    name.resize(26, ' ');
    add(Bytes(name.begin(), name.end()));
    add(platform::bytesFromHex(swipe.ksn));
    add(platform::bytesFromHex(swipe.serviceCode));
    add(swipe.encTrack1);
    add(swipe.encTrack2);
    return p;
}

Bytes SimulatedZodeRerReader::checkCardResult(std::uint8_t readerByte, const Bytes& packet) {
    Bytes data{readerByte};
    data.insert(data.end(), packet.begin(), packet.end());
    return block(0x7B, 1, 1, data);
}

std::vector<SimulatedReaderCodec::C05> SimulatedZodeRerReader::received(const SimulatedReader& reader) {
    std::vector<SimulatedReaderCodec::C05> out;
    // Frames with no unstuffed form, or that parseC05 can't read, are left out, so positions here
    // may differ from those in reader.frames().
    for (const auto& f : reader.frames())
        if (f.unstuffed)
            if (auto c = SimulatedReaderCodec::parseC05(*f.unstuffed)) out.push_back(*c);
    return out;
}

std::vector<Bytes> SimulatedZodeRerReader::payloads(const SimulatedReader& reader, std::uint8_t cmdID) {
    std::vector<Bytes> out;
    for (const auto& c : received(reader))
        if (c.cmdID == cmdID) out.push_back(c.data);
    return out;
}

}  // namespace simulators
