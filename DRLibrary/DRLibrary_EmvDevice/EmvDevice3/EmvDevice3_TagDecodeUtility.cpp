/*
 * Decodes reader answers held as hex text into named entries, using small helpers that each read
 * one tag and write one key. A helper writes nothing when its tag is missing or unusable, so
 * decodeDeviceInfoTlv can lay a better source over an earlier one simply by calling later, which
 * makes the order of the battery steps matter. Voltages go through a lookup table to become a
 * percentage text. The encryption-method decoder is separate and cuts a code text at fixed
 * positions. Nothing is kept between calls apart from constant tables.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "Platform/Records/Hex.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace trovix {

using C = EmvDevice3_TagDecodeUtility;
using platform::Dictionary;
using platform::Value;

namespace {

CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

// An empty text passes, since all_of holds for an empty range. A tag present with an empty value
// therefore still gives a hex entry, and a flag read from it is false.
bool isHexText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return platform::hexDigitValue(c) >= 0; });
}

// The tag's value when it is present and hex text.
std::optional<std::string> hexValue(const Dictionary& tags, const char* tag) {
    const auto text = tags.text(tag);
    if (!text || !isHexText(text.value())) return std::nullopt;
    return text.value();
}

// Each pair of hex digits as one byte read as ASCII; nothing when a byte is
// above 7F.
std::optional<std::string> asciiFromHex(const std::string& hex) {
    std::string text = util().hexStringToAscii(hex);
    // The cast matters where char is signed: a byte such as 80 would be negative there and slip
    // past the comparison with 7F.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; }))
        return std::nullopt;
    return text;
}

std::optional<std::string> asciiTag(const Dictionary& tags, const char* tag) {
    const auto hex = hexValue(tags, tag);
    if (!hex) return std::nullopt;
    return asciiFromHex(hex.value());
}

// The leading decimal integer of a text (0 when it has none): how the reader's
// one-byte flags and track groups are read.
long leadingDecimal(const std::string& text) {
    // Base 10 is fixed, so "08" reads as 8 and not as octal. Reading stops at the first character
    // that is no decimal digit: "01" gives 1, "0A" gives 0.
    return std::strtol(text.c_str(), nullptr, 10);
}

// Leaves the key as it was when the tag gives no ASCII text, so a value set earlier survives as
// the fallback.
void setAscii(Dictionary& out, const char* key, const Dictionary& tags, const char* tag) {
    if (auto v = asciiTag(tags, tag)) out.set(key, std::move(v.value()));
}

void setHex(Dictionary& out, const char* key, const Dictionary& tags, const char* tag) {
    if (auto v = hexValue(tags, tag)) out.set(key, std::move(v.value()));
}

// A missing tag leaves the entry out altogether, so a reader that did not answer can be told from
// one that answered "00" (false).
void setFlag(Dictionary& out, const char* key, const Dictionary& tags, const char* tag) {
    if (auto v = hexValue(tags, tag)) out.set(key, leadingDecimal(v.value()) != 0);
}

// Rounds to three decimals, the precision of the voltage table, so the level shown and the level
// looked up are the same number.
std::string format3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

C& C::sharedInstance() {
    static C instance;
    return instance;
}

// The index is the percentage itself, from 3.397 at 0 to 4.110 at 100. The lookup stops at the
// first entry not exceeded, so an entry out of rising order would hide those after it.
const std::array<double, 101>& C::VOLTAGE_PERCENTAGE() {
    static const std::array<double, 101> table = {
        3.397, 3.442, 3.475, 3.500, 3.518, 3.534, 3.546, 3.555, 3.565, 3.573,  //  0
        3.579, 3.584, 3.588, 3.596, 3.601, 3.605, 3.609, 3.613, 3.618, 3.621,  // 10
        3.626, 3.629, 3.634, 3.637, 3.641, 3.644, 3.648, 3.651, 3.654, 3.657,  // 20
        3.661, 3.663, 3.665, 3.669, 3.672, 3.675, 3.678, 3.681, 3.684, 3.688,  // 30
        3.692, 3.695, 3.698, 3.702, 3.706, 3.710, 3.714, 3.717, 3.721, 3.726,  // 40
        3.730, 3.734, 3.738, 3.743, 3.748, 3.753, 3.758, 3.763, 3.768, 3.773,  // 50
        3.778, 3.784, 3.787, 3.795, 3.801, 3.806, 3.812, 3.819, 3.823, 3.830,  // 60
        3.837, 3.843, 3.850, 3.856, 3.862, 3.869, 3.877, 3.884, 3.889, 3.899,  // 70
        3.907, 3.914, 3.922, 3.932, 3.940, 3.948, 3.955, 3.966, 3.975, 3.982,  // 80
        3.993, 4.002, 4.011, 4.022, 4.033, 4.043, 4.054, 4.066, 4.077, 4.092,  // 90
        4.110};
    return table;
}

std::string C::batteryVoltageToPercentage(const std::string& voltage) {
    // 1. Numeric: nothing but digits once the dots are gone (the empty text too).
    for (char c : voltage)
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return "0";
    // 2. The leading number ("1.2.3" reads as 1.2; "" as 0).
    const double x = std::strtod(voltage.c_str(), nullptr);
    // 3.
    const auto& table = VOLTAGE_PERCENTAGE();
    int percentage = 0;
    // The comparison is strict, and percentage trails one entry behind the one that stops the
    // scan. For 3.700, entry 42 (3.698) is exceeded and entry 43 (3.702) is not, giving 42. The
    // bound i <= 100 is tested first, so a higher voltage ends at 100 without reading past the
    // table.
    for (int i = 0; i <= 100 && x > table[static_cast<std::size_t>(i)]; ++i) percentage = i;
    return std::to_string(percentage);
}

Dictionary C::decodeDeviceInfoTlv(const Dictionary& tags) {
    Dictionary out;
    setAscii(out, "hardwareVersion", tags, "DF12");
    setHex(out, "productID", tags, "D3");
    setHex(out, "vendorID", tags, "DF25");
    setAscii(out, "formatID", tags, "D4");
    setAscii(out, "applicationVersion", tags, "D5");
    setAscii(out, "bootloaderVersion", tags, "D6");
    setAscii(out, "firmwareVersion", tags, "D7");
    setAscii(out, "terminalSettingVersion", tags, "DF5E");
    setAscii(out, "deviceSettingVersion", tags, "DF5D");
    // The main processor's version is D7 only on readers with a coprocessor.
    if (tags.contains("DF10")) {
        setAscii(out, "coprocessorVersion", tags, "DF10");
        setAscii(out, "mainProcessorVersion", tags, "D7");
    }
    setAscii(out, "coprocessorBootloaderVersion", tags, "DF0F");

    // Battery: the raw D9 reading as volts, then DF8239's level and DF8237's
    // percentage over it where the reader sends them.
    if (const auto d9 = hexValue(tags, "D9")) {
        // An odd number of digits gets a leading zero, which completes the first pair without
        // changing the value.
        const double raw = util().hexStringToInt(d9->size() % 2 ? "0" + *d9 : *d9);
        // Dividing by 5.0 first keeps the whole chain in floating point. A raw reading of 17000
        // gives about 3.6559 volts, which becomes "3.656" and then 28 percent.
        const double volts = raw / 5.0 * 3.0 / 4096 * 69 / 47;
        const std::string level = format3(volts);
        out.set("batteryLevel", level);
        out.set("batteryPercentage", batteryVoltageToPercentage(level));
    }
    // Level and percentage are replaced together so they stay in step. The text must be a bare
    // number: "3.9V" would be kept as the level but give "0" percent.
    if (const auto level = asciiTag(tags, "DF8239")) {
        out.set("batteryLevel", level.value());
        out.set("batteryPercentage", batteryVoltageToPercentage(level.value()));
    }
    // Has to come after both voltage steps, because the percentage sent by the reader replaces the
    // one worked out from the table.
    setAscii(out, "batteryPercentage", tags, "DF8237");

    setFlag(out, "isCharging", tags, "DA");
    setFlag(out, "isUsbConnected", tags, "DB");
    if (const auto df40 = hexValue(tags, "DF40")) {
        const std::string& v = df40.value();
        // Two digits per track: "010001" means tracks 1 and 3 but not 2. The size test comes first
        // so that substr cannot throw on a short value; with fewer than six digits all three
        // entries are still written, as false.
        const auto group = [&v](std::size_t at) { return v.size() >= 6 && leadingDecimal(v.substr(at, 2)) != 0; };
        out.set("isSupportedTrack1", group(0));
        out.set("isSupportedTrack2", group(2));
        out.set("isSupportedTrack3", group(4));
    }
    setFlag(out, "isSupportedNfc", tags, "DF3F");

    setHex(out, "pinKsn", tags, "DF05");
    setHex(out, "emvKsn", tags, "DF06");
    setHex(out, "trackKsn", tags, "DF07");
    setHex(out, "macKsn", tags, "DF08");
    setHex(out, "csn", tags, "DF31");
    setHex(out, "uid", tags, "D8");
    // The serial number comes padded with 00 pairs, which are dropped.
    if (const auto df826e = hexValue(tags, "DF826E")) {
        std::string kept;
        // Pairs of 00 are dropped wherever they stand, not just at the end: "313200003300" keeps
        // "313233", which reads "123". Writing the bound as i + 1 < size avoids unsigned
        // wrap-around on an empty value and ignores a lone last digit.
        for (std::size_t i = 0; i + 1 < df826e->size(); i += 2) {
            const std::string pair = df826e->substr(i, 2);
            if (pair != "00") kept += pair;
        }
        if (auto serial = asciiFromHex(kept)) out.set("serialNumber", std::move(serial.value()));
    }
    setAscii(out, "bID", tags, "DF834F");
    setAscii(out, "modelName", tags, "DF8328");
    setHex(out, "nfcKsn", tags, "DF8349");
    setHex(out, "messageKsn", tags, "DF834A");
    setAscii(out, "publicKeyVersion", tags, "DF8363");
    setAscii(out, "caKeyVersion", tags, "DF5F");
    // The emptiness test is needed because an empty text counts as valid hex in the helpers.
    if (!tags.textOr("DF8625").empty()) setAscii(out, "firmwareID", tags, "DF8625");
    if (!tags.textOr("DF8626").empty()) setAscii(out, "bootloaderID", tags, "DF8626");
    return out;
}

// Fixed layout: characters 0-2 algorithm, 3 mode, 4-5 padding, 6-8 key management, 9-10 track
// format, 11 track encoding; later characters are ignored. So "010101001001" splits into 010, 1,
// 01, 001, 00 and 1.
Dictionary C::getEncryptionMethodDict(const std::string& code) {
    Dictionary out;
    if (code.size() < 12) return out;
    // The code's position in the list counts on from the global value of the
    // first code; anything else is the group's "other" value.
    const auto pick = [](const std::string& group, std::initializer_list<const char*> codes, int first, int other) {
        // Relies on the global values of a group being consecutive and in list order: algorithm
        // "010" is third, so it gives the value for "000" plus 2. Reordering either side would
        // silently shift the results.
        int v = first;
        for (const char* c : codes) {
            if (group == c) return v;
            ++v;
        }
        return other;
    };
    out.set(kEmvDevice3_EncryptionMethod_EncryptionAlgorithm,
            pick(code.substr(0, 3), {"000", "001", "010", "011"}, EmvDevice3_GlobalEnum_EncryptionAlgorithm_000,
                 EmvDevice3_GlobalEnum_EncryptionAlgorithm_Other));
    const char mode = code[3];
    if (mode == '0' || mode == '1')
        out.set(kEmvDevice3_EncryptionMethod_EncryptionMode,
                static_cast<int>(mode == '0' ? EmvDevice3_GlobalEnum_EncryptionMode_0 : EmvDevice3_GlobalEnum_EncryptionMode_1));
    out.set(kEmvDevice3_EncryptionMethod_PaddingMethod,
            pick(code.substr(4, 2), {"00", "01", "10"}, EmvDevice3_GlobalEnum_PaddingMethod_00,
                 EmvDevice3_GlobalEnum_PaddingMethod_Other));
    out.set(kEmvDevice3_EncryptionMethod_KeyManagement,
            pick(code.substr(6, 3), {"000", "001", "010", "011"}, EmvDevice3_GlobalEnum_KeyManagement_000,
                 EmvDevice3_GlobalEnum_KeyManagement_Other));
    out.set(kEmvDevice3_EncryptionMethod_TrackFormat,
            pick(code.substr(9, 2), {"00", "01", "10"}, EmvDevice3_GlobalEnum_TrackFormat_00,
                 EmvDevice3_GlobalEnum_TrackFormat_Other));
    out.set(kEmvDevice3_EncryptionMethod_TrackEncoding,
            pick(code.substr(11, 1), {"0", "1"}, EmvDevice3_GlobalEnum_TrackEncoding_0,
                 EmvDevice3_GlobalEnum_TrackEncoding_Other));
    return out;
}

}  // namespace trovix
