/*
 * Builds the simulated reader's device information from one fixed tag list. The two variants copy
 * that list and replace the value of D3 in place, so the order and the other tags stay as they
 * are. tlvData then joins the encoded tags into one block, and script queues that block as the
 * reader's answer.
 */
#include "Simulators/SimulatedDeviceInformation.h"

#include "Simulators/SimulatedPayloadCodec.h"

namespace simulators {

namespace {

platform::Bytes ascii(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

}  // namespace

std::vector<SimulatedDeviceInformation::Tag> SimulatedDeviceInformation::standardTags() {
    return {
        {"D3", {0x05, 0x00, 0xAB, 0xCD}},
        {"D7", ascii("1.00.03")},
        {"D9", {0x0A, 0x28}},
        {"DA", {0x00}},
        {"DF40", {0x01, 0x00, 0x01}},
        {"DF8237", ascii("87")},
        {"DF826E", {0x31, 0x00, 0x32, 0x00, 0x33}},
        {"DF8625", {}},
    };
}

std::vector<SimulatedDeviceInformation::Tag> SimulatedDeviceInformation::tagsWithProductID(
    const platform::Bytes& productID) {
    auto tags = standardTags();
    for (Tag& tag : tags)
        if (tag.tagHex == "D3") tag.value = productID;
    return tags;
}

std::vector<SimulatedDeviceInformation::Tag> SimulatedDeviceInformation::tagsForModel(const std::string& productCode) {
    // An empty code, an odd number of digits or a character outside the hex digits means ASCII, so
    // "123" goes out as 31 32 33. A code of hex letters alone counts as hex: "FACE" becomes FA CE.
    const bool hexDigits = !productCode.empty() && productCode.size() % 2 == 0 &&
                           productCode.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    return tagsWithProductID(hexDigits ? platform::bytesFromHex(productCode) : ascii(productCode));
}

platform::Bytes SimulatedDeviceInformation::tlvData(const std::vector<Tag>& tags) {
    platform::Bytes out;
    for (const Tag& tag : tags) {
        const platform::Bytes one = SimulatedPayloadCodec::tlv(tag.tagHex, tag.value);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

void SimulatedDeviceInformation::script(SimulatedPayloadReader& reader, const std::vector<Tag>& tags) {
    reader.onPayload("8000").answer("0001", 0x00, tlvData(tags));
}

}  // namespace simulators
