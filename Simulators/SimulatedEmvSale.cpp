/*
 * Plays the card reader's half of a chip sale by queuing five host commands with their answers on
 * a simulated reader. The first four exchanges are fixed when script runs. The last is worked out
 * when the online result arrives, because approves has to look into the host's data first. The
 * data builders turn the card's hex strings into TLV items in a fixed order.
 */
#include "Simulators/SimulatedEmvSale.h"

#include "Simulators/SimulatedPayloadCodec.h"

namespace simulators {

using platform::Bytes;

namespace {

Bytes item(const std::string& tagHex, const std::string& valueHex) {
    return SimulatedPayloadCodec::tlv(tagHex, platform::bytesFromHex(valueHex));
}

// Appends b to a. The two must be different objects, since insert may not take a range from its
// own container.
Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

std::vector<SimulatedDeviceInformation::Tag> SimulatedEmvSale::deviceInformation(const std::string& productCode,
                                                                                 const Card& card) {
    auto tags = SimulatedDeviceInformation::tagsForModel(productCode);
    tags.push_back({"DF05", platform::bytesFromHex(card.pinKsnHex)});
    return tags;
}

Bytes SimulatedEmvSale::onlineRequest(const Card& card) {
    Bytes data = item("DF3B", "01");
    data += item("4F", card.aidHex);
    data += item("5A", card.panHex);
    data += item("9F02", card.amountHex);
    data += item("9F34", card.cvmResultsHex);
    data += item("C0", card.onlineKsnHex);
    data += item("C2", card.encOnlineMessageHex);
    data += item("C8", card.encTrack2EqHex);
    return data;
}

Bytes SimulatedEmvSale::batchData(const Card& card) {
    Bytes data = item("DF3C", "01");
    data += item("4F", card.aidHex);
    data += item("C3", card.batchKsnHex);
    data += item("C5", card.encBatchMessageHex);
    return data;
}

// The last name gets its 00 byte too, so "AB" alone gives 41 42 00, and a card with no
// applications gives an empty value.
Bytes SimulatedEmvSale::applicationNames(const Card& card) {
    Bytes names;
    for (const std::string& name : card.applications) {
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0x00);
    }
    return names;
}

// Parses twice, because the value of DF3B is itself TLV. A missing DF3B, a missing 8A or an 8A of
// other than these two bytes all count as no approval.
bool SimulatedEmvSale::approves(const Bytes& onlineResultData) {
    const auto outer = SimulatedPayloadCodec::parseTlv(onlineResultData);
    const auto result = outer.find("DF3B");
    if (result == outer.end()) return false;
    const auto inner = SimulatedPayloadCodec::parseTlv(result->second);
    const auto code = inner.find("8A");
    return code != inner.end() && code->second == Bytes{0x30, 0x30};
}

void SimulatedEmvSale::script(SimulatedPayloadReader& reader, const Card& card) {
    reader.onPayload("8200").answer("0201", 0x00, item("DE", "00")).answer("0240", 0x00, {});
    reader.onPayload("8206")
        .answer("0207", 0x00, item("DE", "00"))
        .answer("023E", 0x00, item("DF0E", "07"))
        .answer("020A", 0x00, SimulatedPayloadCodec::tlv("DF27", applicationNames(card)));
    reader.onPayload("820C").answer("020D", 0x00, item("DE", "00")).answer("0228", 0x00, {});
    reader.onPayload("822A").answer("022B", 0x00, item("DE", "00")).answer("0248", 0x00, onlineRequest(card));
    // Built now and captured by value: the lambda runs when the command arrives, when the card
    // reference may no longer be valid.
    const Bytes batch = batchData(card);
    reader.onPayload("8218")
        .answer("0219", 0x00, item("DE", "00"))
        .answerFrom([batch, after = card.resultAfterApprovalHex](const SimulatedPayloadReader::Received& command) {
            // A command that could not be parsed is treated like a decline.
            const bool approved = command.parsed && approves(command.parsed->data);
            std::vector<SimulatedPayloadReader::Answer> answers;
            if (approved && after.empty()) return answers;
            // The batch precedes the result and goes out for "00" alone. With "0F" an approval
            // yields just 0226 with DF2A 0F, and a decline yields 0226 with 02.
            if (approved && after == "00") answers.push_back({"0248", 0x00, batch, 0, std::nullopt, {}});
            answers.push_back({"0226", 0x00, item("DF2A", approved ? after : "02"), 0, std::nullopt, {}});
            return answers;
        });
}

}  // namespace simulators
