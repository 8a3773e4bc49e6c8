/*
 * Builds the simulated reader's payloads, wraps them in legacy frames and puts them into a script
 * as raw answers. The payload builders return bare data; frame adds the ID, status and, for two
 * IDs, an extra check byte. The answer functions then tie finished frames to the command that
 * triggers them. No state is kept here: the script passed in holds it all.
 */
#include "Simulators/SimulatedZodIdizaReader.h"

#include "Simulators/SimulatedReaderCodec.h"

#include <algorithm>
#include <cstdio>

namespace simulators {

using platform::Bytes;

namespace {
std::string idText(std::uint8_t cmdID) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", cmdID);
    return text;
}
}  // namespace

Bytes SimulatedZodIdizaReader::frame(std::uint8_t cmdID, const Bytes& payload, std::uint8_t status) {
    Bytes data = payload;
    // The check byte is computed over the payload as passed and then travels as part of the
    // frame's data. An empty payload gets none.
    if ((cmdID == 0x27 || cmdID == 0x43) && !data.empty()) data.push_back(SimulatedReaderCodec::specialCheckByte(payload));
    return SimulatedReaderCodec::c05Frame(cmdID, status, data);
}

Bytes SimulatedZodIdizaReader::ack(std::uint8_t cmdID, std::uint8_t status) { return SimulatedReaderCodec::c05Ack(cmdID, status); }

std::vector<Bytes> SimulatedZodIdizaReader::blocks(std::uint8_t cmdID, const Bytes& data, std::size_t blockSize,
                                                   const std::vector<int>& order) {
    std::vector<Bytes> parts;
    // The parts.empty() test lets empty data through once, giving a single empty part. 25 bytes
    // with a blockSize of 10 give parts of 10, 10 and 5.
    for (std::size_t at = 0; at < data.size() || parts.empty(); at += blockSize)
        parts.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + blockSize)));
    std::vector<int> indexes = order;
    if (indexes.empty())
        for (std::size_t i = 1; i <= parts.size(); ++i) indexes.push_back(static_cast<int>(i));
    std::vector<Bytes> out;
    for (int index : indexes) {
        // An index below 1 or above the part count sends nothing.
        if (index < 1 || static_cast<std::size_t>(index) > parts.size()) continue;
        // The total is the real part count whatever the order holds: three parts with order {1, 3}
        // give the headers 3,1 and 3,3.
        Bytes payload{static_cast<std::uint8_t>(parts.size()), static_cast<std::uint8_t>(index)};
        payload.insert(payload.end(), parts[static_cast<std::size_t>(index - 1)].begin(),
                       parts[static_cast<std::size_t>(index - 1)].end());
        out.push_back(frame(cmdID, payload));
    }
    return out;
}

Bytes SimulatedZodIdizaReader::deviceInfo(const DeviceInfo& info) {
    Bytes out{0x00,
              info.trackCode,
              info.hardware[0],
              info.hardware[1],
              info.bootloader[0],
              info.bootloader[1],
              info.firmwareMajor,
              info.firmwareMinor,
              static_cast<std::uint8_t>(info.usb ? 1 : 0),
              static_cast<std::uint8_t>(info.charging ? 1 : 0),
              static_cast<std::uint8_t>(info.batteryRaw >> 8),
              static_cast<std::uint8_t>(info.batteryRaw & 0xFF)};
    // Absent optional fields leave no placeholder: without a suffix the capability byte moves from
    // offset 13 to 12.
    if (info.suffix) out.push_back(static_cast<std::uint8_t>(*info.suffix));
    if (info.capabilities) out.push_back(*info.capabilities);
    if (info.keys) out.insert(out.end(), info.keys->begin(), info.keys->end());
    out.insert(out.end(), info.tail.begin(), info.tail.end());
    return out;
}

Bytes SimulatedZodIdizaReader::ksnReply(const std::string& pinKsn, const std::string& trackKsn, const std::string& emvKsn,
                                        const std::string& uid, const std::string& csn) {
    // The hex strings are joined with no lengths or separators between them, so a field of the
    // wrong width shifts those after it. Full widths make 30 + 12 + 10 = 52 bytes.
    return platform::bytesFromHex(pinKsn + trackKsn + emvKsn + uid + csn);
}

Bytes SimulatedZodIdizaReader::trackPacket(const std::vector<std::pair<std::string, std::string>>& items) {
    Bytes tlv;
    for (const auto& [tag, value] : items) {
        const Bytes t = platform::bytesFromHex(tag), v = platform::bytesFromHex(value);
        tlv.insert(tlv.end(), t.begin(), t.end());
        tlv.push_back(static_cast<std::uint8_t>(v.size()));
        tlv.insert(tlv.end(), v.begin(), v.end());
    }
    Bytes out{0x61, static_cast<std::uint8_t>(tlv.size())};
    out.insert(out.end(), tlv.begin(), tlv.end());
    out.push_back(SimulatedReaderCodec::crc8(out));
    return out;
}

Bytes SimulatedZodIdizaReader::fid61(const std::string& valueHex, bool rightCheckByte) {
    const Bytes value = platform::bytesFromHex(valueHex);
    // The check byte covers 61, both length bytes (high byte first) and the value; the leading FF
    // is added later and stays outside it.
    Bytes covered{0x61, static_cast<std::uint8_t>(value.size() >> 8), static_cast<std::uint8_t>(value.size() & 0xFF)};
    covered.insert(covered.end(), value.begin(), value.end());
    Bytes out{0xFF};
    out.insert(out.end(), covered.begin(), covered.end());
    // XOR with a nonzero constant changes the byte in every case, so the wrong variant can't match
    // by chance.
    out.push_back(static_cast<std::uint8_t>(SimulatedReaderCodec::crc8(covered) ^ (rightCheckByte ? 0 : 0x5A)));
    return out;
}

Bytes SimulatedZodIdizaReader::apduReply(std::uint16_t length, const Bytes& response, bool rightCheckByte) {
    // The length is the caller's and isn't compared with response.size(), so a reply can announce
    // more or fewer bytes than it carries.
    Bytes out{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    out.insert(out.end(), response.begin(), response.end());
    out.push_back(static_cast<std::uint8_t>(SimulatedReaderCodec::specialCheckByte(out) ^ (rightCheckByte ? 0 : 0x5A)));
    return out;
}

void SimulatedZodIdizaReader::answer(SimulatedReader& script, std::uint8_t cmdID, std::uint8_t status,
                                     const std::vector<Bytes>& frames) {
    // The acknowledgement is scripted as a raw answer, ahead of the frames, so that its status can
    // be chosen.
    script.onCommand(idText(cmdID)).noAck().answerRaw(ack(cmdID, status));
    for (const Bytes& f : frames) script.answerRaw(f);
}

void SimulatedZodIdizaReader::answerInit(SimulatedReader& script) {
    // Unlike the commands that go through answer, the probe gets its reply frame with no
    // acknowledgement before it.
    script.onCommand("50").noAck().answerRaw(frame(0x51, {}));
}

void SimulatedZodIdizaReader::answerDeviceInfo(SimulatedReader& script, const Bytes& deviceInfo) {
    answer(script, 0x08, kTaken, {frame(0x09, deviceInfo)});
}

void SimulatedZodIdizaReader::answerKsn(SimulatedReader& script, const Bytes& ksns) {
    answer(script, 0x2A, kTaken, {frame(0x2B, ksns)});
}

void SimulatedZodIdizaReader::answerCheckCard(SimulatedReader& script, const Bytes& result) {
    answer(script, 0x7A, kTaken, {frame(0x7B, result)});
}

void SimulatedZodIdizaReader::answerStartWithData(SimulatedReader& script, bool taken) {
    answer(script, 0x87, taken ? kTaken : kRefused, {});
}

}  // namespace simulators
