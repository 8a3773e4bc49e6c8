// TLV items, the online result for the reader and the reader's application
// record.
#include "Nebrik/common/src/CoreUtil.h"

#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace trovix {

namespace {

// The unsigned char parameter matters: toupper is undefined for negative char values other than
// EOF.
std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Two hex digits make one byte, so a value of 12 digits has length 6, padded to "06" to keep the
// field at whole bytes.
std::string lengthField(const std::string& value) {
    std::string length = CoreUtil::hexFromInt(value.size() / 2);
    if (length.size() == 1) length.insert(0, "0");
    return length;
}

// One set of three values shared by the AIDs listed with it.
struct ApplicationRow {
    std::vector<const char*> aids;
    const char* df20;
    const char* df21;
    const char* df22;
};

// getTlv compares whole AIDs, not prefixes, so variants with a suffix need entries of their own.
// An AID absent from the table gets all zeros for the three values.
const ApplicationRow kApplicationRows[] = {
    {{"A0000000031010", "A0000000033010", "A0000003241010"}, "0000000000", "0000000000", "0000000000"},
    {{"A0000000041010", "A0000000043060", "A0000000044010", "A0000000049999", "A0000000042010", "A0000000043010",
      "A0000000045010", "A0000000050001", "A0000000041010D0562222", "A000000004101001A52B50",
      "A000000004306001A52550", "A000000004101001", "A000000004101002"},
     "FC509C8800", "0000000000", "FC509C8800"},
    {{"A0000000032010", "A0000000980840"}, "D84000A800", "0010000000", "D84000F800"},
    {{"A00000002501", "A0000000250000"}, "DC50840000", "0000000000", "C400000000"},
    {{"A0000001523010", "A0000001524010"}, "DC00002000", "0010000000", "FCE09CF800"},
    {{"A0000000042203", "A0000000042203D0561111", "A0000000042203D0562222"}, "FC501C8800", "0000800000",
     "FC501C8800"},
};

}  // namespace

// Writes upper case without leading zeros, so 6 gives "6" and 255 "FF". The largest value takes 16
// digits and a terminator, which fits the buffer.
std::string CoreUtil::hexFromInt(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// Appends behind what target already holds and returns it. The value must be hex text, since its
// length is taken as half its characters: "DF15" with "01" adds "DF150101".
std::string& CoreUtil::appendTLV(std::string& target, const std::string& tag, const std::string& value) {
    target += tag;
    target += lengthField(value);
    target += value;
    return target;
}

// The item is built apart from target so that the same text can also go to tagList. Just 8A items
// are listed there, and tagList may be null. A missing value is written with length 00.
void CoreUtil::createTLV(const CoreEmvTag& tag, std::string& target, TextList* tagList) {
    const std::string hex = upperCased(tag.hex().value_or(std::string()));
    std::string item;
    appendTLV(item, hex, upperCased(tag.value().value_or(std::string())));
    target += item;
    if (tagList && hex == "8A") tagList->push_back(item);
}

// Searches anywhere in an entry, not just at its start, so a value that contains the tag's digits
// also matches.
bool CoreUtil::listContainsTag(const std::string& tag, const TextList& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return entry.find(tag) != std::string::npos; });
}

// Filters the gateway's tags, adjusts the result for a tap, then adds a response code if none
// came. The order matters: the tap step replaces the result, so a code added earlier would be
// lost.
std::string CoreUtil::convertToTLV(const CoreSaleResponse& response, bool tap) const {
    std::string result;
    TextList responseCodes;
    std::string logged;
    const auto tags = response.emvTagListArray();
    for (const auto& tag : tags.value_or(std::vector<std::shared_ptr<CoreEmvTag>>())) {
        if (!tag) continue;
        // Tags whose description starts with "RECEIPT" aren't sent to the reader.
        if (tag->emvDescription().value_or(std::string()).rfind("RECEIPT", 0) == 0) continue;
        const std::string hex = tag->hex().value_or(std::string());
        // Just the response code, the issuer authentication data and the two issuer script
        // templates of EMV pass.
        if (hex != "8A" && hex != "91" && hex != "71" && hex != "72") continue;
        createTLV(*tag, result, &responseCodes);
        logged += " " + hex + " (" + std::to_string(tag->value().value_or(std::string()).size() / 2) + " bytes)";
    }
    // A tap keeps a single 8A item and drops authentication data and scripts; with none or several
    // 8A items nothing is kept.
    if (tap) result = responseCodes.size() == 1 ? responseCodes.front() : std::string();
    if (!listContainsTag("8A", responseCodes)) {
        const auto code = response.code();
        // The reader gets a code made from the result: A gives the two characters "00" (3030 in
        // hex) and D gives "05" (3035). Other results add nothing.
        if (code == "A") result += "8A023030";
        if (code == "D") result += "8A023035";
    }
    // Issuer data and scripts stay out of the log: tags and lengths only.
    platform::logDebug("Sending tags to device" + (logged.empty() ? std::string(" (none)") : logged),
                       platform::LogSource::method("CoreUtil", "convertToTLV:withTap:"));
    return result;
}

// Appends eight items in a fixed order to what target holds. aid and version must be hex text
// because appendTLV derives their lengths from the digit count.
std::string& CoreUtil::getTlv(std::string& target, const std::string& aid, const std::string& version) {
    const char* df20 = "0000000000";
    const char* df21 = "0000000000";
    const char* df22 = "0000000000";
    for (const auto& row : kApplicationRows) {
        // The std::string comparison is by content and case-sensitive, so the AID must come in
        // upper case to find its row.
        if (std::any_of(row.aids.begin(), row.aids.end(), [&](const char* a) { return aid == a; })) {
            df20 = row.df20;
            df21 = row.df21;
            df22 = row.df22;
            break;
        }
    }
    appendTLV(target, "4F", aid);
    appendTLV(target, "DF15", "01");
    appendTLV(target, "DF20", df20);
    appendTLV(target, "DF21", df21);
    appendTLV(target, "DF22", df22);
    appendTLV(target, "9F1D", "6C7A000000000000");
    appendTLV(target, "DF1B", "20");
    appendTLV(target, "9F09", version);
    return target;
}

}  // namespace trovix
