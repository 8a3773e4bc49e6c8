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

Bytes SimulatedZodIdizaReader::frame(std::uint8_t cmdID, const Bytes& payload) {
    return SimulatedReaderCodec::c05Frame(cmdID, 0x00, payload);
}

Bytes SimulatedZodIdizaReader::ack(std::uint8_t cmdID, std::uint8_t status) { return SimulatedReaderCodec::c05Ack(cmdID, status); }

std::vector<Bytes> SimulatedZodIdizaReader::blocks(std::uint8_t cmdID, const Bytes& data, std::size_t blockSize,
                                                   const std::vector<int>& order) {
    std::vector<Bytes> parts;
    for (std::size_t at = 0; at < data.size() || parts.empty(); at += blockSize)
        parts.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + blockSize)));
    std::vector<int> indexes = order;
    if (indexes.empty())
        for (std::size_t i = 1; i <= parts.size(); ++i) indexes.push_back(static_cast<int>(i));
    std::vector<Bytes> out;
    for (int index : indexes) {
        if (index < 1 || static_cast<std::size_t>(index) > parts.size()) continue;
        Bytes payload{static_cast<std::uint8_t>(parts.size()), static_cast<std::uint8_t>(index)};
        payload.insert(payload.end(), parts[static_cast<std::size_t>(index - 1)].begin(),
                       parts[static_cast<std::size_t>(index - 1)].end());
        out.push_back(frame(cmdID, payload));
    }
    return out;
}

void SimulatedZodIdizaReader::answer(SimulatedReader& script, std::uint8_t cmdID, std::uint8_t status,
                                     const std::vector<Bytes>& frames) {
    script.onCommand(idText(cmdID)).noAck().answerRaw(ack(cmdID, status));
    for (const Bytes& f : frames) script.answerRaw(f);
}

void SimulatedZodIdizaReader::answerInit(SimulatedReader& script) {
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
