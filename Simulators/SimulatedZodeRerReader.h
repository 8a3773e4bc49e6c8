// The ZodeRer side of the simulated reader, for readers with old firmware:
// the legacy frames it sends (AABB-stuffed C05 frames, SimulatedReaderCodec)
// and the host frames it took, over the script of a SimulatedReader
// (Bluetooth LE) or of a SimulatedAccessoryReader (Bluetooth classic):
//
//     reader->onCommand("50").noAck().answerRaw(SimulatedZodeRerReader::initReply(3, 58));
//     reader->onCommand("7E").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7E, 0x00));
//
// The reader's own forms, written from the legacy protocol's description:
//   Init reply 0x51: 8 bytes, the firmware version's two numbers at 6 and 7.
//   Session reply 0x53: TLV DF8303 (session mode) and DF826F (the reader's
//       random number under the vendor token's handshake key, with its
//       check value; SimulatedPayloadCodec::handshake).
//   Enciphered frame: status bit 0x40, the data with its CRC-8 padded and
//       enciphered under the session token (DES-CBC, zero vector).
//   Multi-block reply: each block [total, index (from 1), data].
//
// Pure functions; any thread.
#pragma once

#include "Simulators/SimulatedReader.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simulators {

class SimulatedZodeRerReader {
public:
    // One stuffed legacy frame.
    static platform::Bytes frame(std::uint8_t cmdID, const platform::Bytes& data, std::uint8_t status = 0);
    // The reader's acknowledgement of `cmdID` with any status.
    static platform::Bytes ack(std::uint8_t cmdID, std::uint8_t status);
    // 0x51 with the firmware version `major`.`minor`.
    static platform::Bytes initReply(std::uint8_t major, std::uint8_t minor);
    // 0x53 answering the session request: right values for `vendorToken`, or
    // (`right` NO) the random number under another token.
    static platform::Bytes sessionReply(const platform::Bytes& vendorToken, const platform::Bytes& randomNumber,
                                        const std::string& sessionMode, bool right = true);
    // The session token the reader derives for that answer.
    static platform::Bytes sessionToken(const platform::Bytes& vendorToken, const platform::Bytes& randomNumber);
    // An enciphered frame; `badCheck` makes its inner check byte wrong.
    static platform::Bytes enciphered(std::uint8_t cmdID, const platform::Bytes& data, const platform::Bytes& token,
                                      bool badCheck = false);
    // A reply cut into blocks of `blockSize` data bytes, each one frame.
    static std::vector<platform::Bytes> blocks(std::uint8_t cmdID, const platform::Bytes& data, std::size_t blockSize);
    // One block with the header as given (for gaps, repeats, wrong totals).
    static platform::Bytes block(std::uint8_t cmdID, int total, int index, const platform::Bytes& data);

    // The legacy frames the reader took from the host, in order.
    static std::vector<SimulatedReaderCodec::C05> received(const SimulatedReader& reader);
    // The data of those with this command ID.
    static std::vector<platform::Bytes> payloads(const SimulatedReader& reader, std::uint8_t cmdID);
};

}  // namespace simulators
