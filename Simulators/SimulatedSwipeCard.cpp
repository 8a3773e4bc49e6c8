/*
 * Builds one exchange for a simulated reader: a start command met by three answers in a fixed
 * order, the last carrying the TLV data that checkCardResult joins from a card's hex texts.
 */
#include "Simulators/SimulatedSwipeCard.h"

#include "Simulators/SimulatedPayloadCodec.h"

namespace simulators {

namespace {

void append(platform::Bytes& out, const std::string& tagHex, const std::string& valueHex) {
    const platform::Bytes one = SimulatedPayloadCodec::tlv(tagHex, platform::bytesFromHex(valueHex));
    out.insert(out.end(), one.begin(), one.end());
}

}  // namespace

platform::Bytes SimulatedSwipeCard::checkCardResult(const Card& card) {
    platform::Bytes out;
    append(out, "DF50", "02");
    // The masked PAN goes through the hex reader too, since F is a hex digit: the default's 16
    // characters become 8 bytes.
    append(out, "C4", card.maskedPAN);
    append(out, "D0", card.encTrack1);
    append(out, "D1", card.encTrack2);
    append(out, "DF07", card.ksn);
    return out;
}

void SimulatedSwipeCard::script(SimulatedPayloadReader& reader, const Card& card) {
    reader.onPayload("8200")
        .answer("0201", 0x00, SimulatedPayloadCodec::tlv("DE", {0x00}))
        .answer("023E", 0x00, SimulatedPayloadCodec::tlv("DF0E", {0x01}))
        .answer("0102", 0x00, checkCardResult(card));
}

void SimulatedSwipeCard::script(SimulatedPayloadReader& reader) { script(reader, Card{}); }

}  // namespace simulators
