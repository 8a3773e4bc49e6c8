// The ZodIdiza reader of old firmware on the audio jack, as scripts for the
// link-independent simulated reader (SimulatedReader inside a
// SimulatedAudioReader that hears legacy frames): its frames in its own
// legacy codec (ID, status, two length bytes, data, CRC-8; an
// acknowledgement is F1, acknowledged ID, status, CRC-8), its answers to
// the host's commands and the frames it sends on its own.
//
//     auto& s = reader->script();
//     SimulatedZodIdizaReader::answerInit(s);
//     SimulatedZodIdizaReader::answerDeviceInfo(s, info);
//     SimulatedZodIdizaReader::answerStartWithData(s, false);  // refused: F1
//
// Stateless class operations; the scripts run on the reader's queue.
#pragma once

#include "Simulators/SimulatedReader.h"

#include <cstdint>
#include <vector>

namespace simulators {

class SimulatedZodIdizaReader {
public:
    static constexpr std::uint8_t kTaken = 0x00;
    static constexpr std::uint8_t kRefused = 0xF1;

    // One frame the reader sends, and its acknowledgement of a host command.
    static platform::Bytes frame(std::uint8_t cmdID, const platform::Bytes& payload);
    static platform::Bytes ack(std::uint8_t cmdID, std::uint8_t status = kTaken);
    // A reply of `data` in numbered blocks of at most `blockSize` bytes
    // (total, index from 1, data), in the order `order` gives by index (1, 1,
    // 2 repeats a block; 1, 3 leaves a gap); an empty order sends them all.
    static std::vector<platform::Bytes> blocks(std::uint8_t cmdID, const platform::Bytes& data, std::size_t blockSize,
                                               const std::vector<int>& order = {});

    // Scripts: the command ID the reader waits for, then its answers.
    // 0x50 (the command-format probe) answered with 0x51.
    static void answerInit(SimulatedReader& script);
    // 0x08 taken and answered with 0x09 and the device information.
    static void answerDeviceInfo(SimulatedReader& script, const platform::Bytes& deviceInfo);
    // 0x2A taken and answered with 0x2B and the key serial numbers.
    static void answerKsn(SimulatedReader& script, const platform::Bytes& ksns);
    // 0x7A taken, the card-check result 0x7B after `result`.
    static void answerCheckCard(SimulatedReader& script, const platform::Bytes& result);
    // 0x87 taken (then its EMV requests come from the script) or refused.
    static void answerStartWithData(SimulatedReader& script, bool taken);
    // A command taken with `status` and answered with `frames`, each sent as it stands.
    static void answer(SimulatedReader& script, std::uint8_t cmdID, std::uint8_t status,
                       const std::vector<platform::Bytes>& frames);
};

}  // namespace simulators
