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

    // A swiped card's track packet in the reader's plain flag form: 54, a
    // spare byte, the flags (PAN 80, expiry 40, name 20, KSN 10, service code
    // 08, track 1 04, track 2 02), then each field present: PAN length, first
    // 3 and last 2 PAN bytes; 2 expiry bytes; 26 name characters; 10 KSN
    // bytes; 2 service-code bytes; 64 and 24 enciphered track bytes.
    struct Swipe {
        std::string panFirst = "541333", panLast = "4444";
        int panLength = 16;
        std::string expiry = "2612";
        std::string name = "DOE/JANE";
        std::string ksn = "FFFF9876543210E00007";
        std::string serviceCode = "0201";
        platform::Bytes encTrack1 = platform::Bytes(64, 0x31);
        platform::Bytes encTrack2 = platform::Bytes(24, 0x32);
    };
    static platform::Bytes swipePacket(const Swipe& swipe);
    // The check-card result 0x7B with its reader byte (and a packet for a swipe), as one block.
    static platform::Bytes checkCardResult(std::uint8_t readerByte, const platform::Bytes& packet = {});

    // The legacy frames the reader took from the host, in order.
    static std::vector<SimulatedReaderCodec::C05> received(const SimulatedReader& reader);
    // The data of those with this command ID.
    static std::vector<platform::Bytes> payloads(const SimulatedReader& reader, std::uint8_t cmdID);
};

}  // namespace simulators
