/*
 * Sets up canned answers on a payload reader for the four contactless commands. The message bodies
 * are built once from the tag's values; only the answer to 8260 is put together when the command
 * arrives, because it depends on what the host asked for.
 */
#include "Simulators/SimulatedContactless.h"

#include "Platform/Records/Hex.h"

namespace simulators {

using platform::Bytes;
using Answer = SimulatedPayloadReader::Answer;

namespace {

Bytes item(const std::string& tag, const std::string& valueHex) {
    return SimulatedPayloadCodec::tlv(tag, platform::bytesFromHex(valueHex));
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Answer message(const char* commandId, Bytes data) {
    Answer a;
    a.commandId = commandId;
    a.data = std::move(data);
    return a;
}

}  // namespace

void SimulatedContactless::script(SimulatedPayloadReader& reader, const Tag& tag) {
    const Bytes detected = join({item("DF835A", "01"), item("DF821D", tag.uidHex), item("DF8357", tag.tagInfoHex),
                                 item("DF8359", tag.ndefHex)});
    // The merchant ID is plain text, so its bytes go straight to tlv, while item expects hex.
    const Bytes pass = join({item("DF8619", "00"), item("9F27", tag.vasDataHex), item("9F2A", tag.mobileTokenHex),
                             SimulatedPayloadCodec::tlv("DF8611", Bytes(tag.merchantID.begin(), tag.merchantID.end()))});
    const Bytes removed = item("DF835A", "03");
    // Captures by value, since the lambda runs after script has returned and its locals are gone.
    reader.always("8260").answerFrom([=](const SimulatedPayloadReader::Received& command) {
        // A command that did not parse counts as empty data, so it gets the card messages without
        // the pass.
        const auto tlv = SimulatedPayloadCodec::parseTlv(command.parsed ? command.parsed->data : Bytes{});
        std::vector<Answer> out{message("0261", {}), message("0266", detected)};
        if (tlv.count("DF8610")) out.push_back(message("0128", pass));
        out.push_back(message("0266", removed));
        out.push_back(message("0266", removed));
        return out;
    });
    reader.always("8262").answer("0263", 0x00, {});
    reader.always("8264").answer("0265", 0x00, join({item("DE", "00"), item("DF8359", tag.ndefHex)}));
    reader.always("8316").answer("0317", 0x00, item("DE", "00"));
}

}  // namespace simulators
