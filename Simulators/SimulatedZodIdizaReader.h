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
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simulators {

class SimulatedZodIdizaReader {
public:
    static constexpr std::uint8_t kTaken = 0x00;
    static constexpr std::uint8_t kRefused = 0xF1;

    // One frame the reader sends (0x27 and 0x43 with a payload carry the
    // special check byte of it at its end), and its acknowledgement of a
    // host command.
    static platform::Bytes frame(std::uint8_t cmdID, const platform::Bytes& payload, std::uint8_t status = 0);
    static platform::Bytes ack(std::uint8_t cmdID, std::uint8_t status = kTaken);
    // A reply of `data` in numbered blocks of at most `blockSize` bytes
    // (total, index from 1, data), in the order `order` gives by index (1, 1,
    // 2 repeats a block; 1, 3 leaves a gap); an empty order sends them all.
    static std::vector<platform::Bytes> blocks(std::uint8_t cmdID, const platform::Bytes& data, std::size_t blockSize,
                                               const std::vector<int>& order = {});

    // ---- Payloads, from the reader's own field layouts.
    // The device-information reply: the first 12 bytes (track code, hardware
    // and bootloader versions, firmware major and minor, USB, charging, the
    // battery's raw value), then the optional firmware suffix character and
    // capability byte, the key block (pin, track and EMV KSNs of 10 bytes,
    // 12-byte UID) and whatever `tail` holds (serial number, build byte).
    struct DeviceInfo {
        std::uint8_t trackCode = 0x0C;
        std::uint8_t hardware[2] = {1, 0};
        std::uint8_t bootloader[2] = {2, 5};
        std::uint8_t firmwareMajor = 8;
        std::uint8_t firmwareMinor = 2;
        bool usb = false;
        bool charging = false;
        std::uint16_t batteryRaw = 0x4800;
        std::optional<char> suffix;
        std::optional<std::uint8_t> capabilities;
        std::optional<platform::Bytes> keys;  // 42 bytes: three KSNs and the UID
        platform::Bytes tail;
    };
    static platform::Bytes deviceInfo(const DeviceInfo& info);
    // The KSN reply: pin, track and EMV KSNs (10 bytes each), the UID (12)
    // and the serial number (10).
    static platform::Bytes ksnReply(const std::string& pinKsn, const std::string& trackKsn,
                                    const std::string& emvKsn, const std::string& uid, const std::string& csn);
    // A track-data packet of format 0x61: its TLV items (tag hex, value hex)
    // with their length, and the CRC-8 over the header and items.
    static platform::Bytes trackPacket(const std::vector<std::pair<std::string, std::string>>& items);
    // An FF61 record around `valueHex`, with a right or a wrong check byte.
    static platform::Bytes fid61(const std::string& valueHex, bool rightCheckByte = true);
    // An APDU reply: the length field, the response and the special check byte.
    static platform::Bytes apduReply(std::uint16_t length, const platform::Bytes& response,
                                     bool rightCheckByte = true);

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
